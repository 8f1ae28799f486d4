// Key-command map, generic handlers, scoped lock and the beaway switch.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/ISensorController.h"
#include "controller/KRMutexManager.h"
#include "controller/KeyCmdMap.h"
#include "controller_access.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

using Access = ISensorControllerTestAccess;

// Adds a fresh controller to the device set up by DeviceFixture. Handlers often return 0 whether
// or not they sent anything, so the tests judge them by the journal of simulated calls or by
// captured stdout.
class KeyMapTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		controller = std::make_unique<ISensorController>();
		Access::useMap(*controller);
	}

	void TearDown() override
	{
		// Reset by hand because the member itself is destroyed only after TearDown, when the base
		// fixture has already taken its device down.
		controller.reset();
		DeviceFixture::TearDown();
	}

	std::unique_ptr<ISensorController> controller;
};

TEST(KeyCmdTable, HoldsTheRowsInOrder)
{
	u32 withoutHandler = 0;
	for (const keycmd &row : kKeyCmdTable) {
		if (!row.func) {
			++withoutHandler;
			EXPECT_EQ(row.ia_cmd, 0u);
			EXPECT_STREQ(row.func_name, "NULL");
		} else {
			// rfind with start position 0 can match at the very beginning and nowhere else, so
			// this is a prefix test; a mismatch gives npos.
			EXPECT_EQ(std::string(row.func_name).rfind("&ISensorController::", 0), 0u);
		}
	}
	EXPECT_EQ(withoutHandler, 7u);
	EXPECT_STREQ(kKeyCmdTable[107].key_name, "IA_CMD_UI_SHUTTER_RESET");
	EXPECT_STREQ(kKeyCmdTable[42].func_name, "&ISensorController::doHwdr");
}

TEST(KeyCmdTable, KeysCommandsAndHandlerNamesAgree)
{
	// The position in this list is the expected row index: keys[13] is 83 and keys[91] is 2497.
	// Inserting a row shifts the later ones, and with them the indices in otherCommand and in the
	// lookup cases.
	const u32 keys[]
		= { 34,	  2337, 2353, 2321, 96,	  16,	49,   50,   65,	  66,	80,   81,   82,
		    83,	  17,	18,   768,  770,  771,	144,  147,  160,  161,	162,  163,  164,
		    165,  166,	167,  170,  171,  172,	173,  174,  2304, 2305, 2306, 2307, 2308,
		    2309, 2312, 2313, 2368, 2369, 112,	113,  128,  129,  130,	2416, 2417, 2400,
		    2401, 176,	2384, 2385, 145,  146,	154,  149,  150,  151,	152,  1536, 1537,
		    1538, 1539, 1616, 1570, 1569, 1553, 1554, 1584, 1571, 8000, 8001, 8002, 8003,
		    8004, 10,	11,   1552, 1568, 2432, 2433, 2434, 2435, 2436, 2437, 2438, 2439,
		    2497, 2512, 2528, 2560, 8201, 8202, 8203, 8209, 8204, 8205, 8206, 8207, 8208,
		    8211, 8212, 8217, 8231, 9000, 9001, 9002, 9003, 9004, 9005, 9101, 9102, 9103,
		    9104, 9105, 9106, 9201, 9202, 9203, 9204, 9205, 9206, 9301, 9302, 9303, 9304,
		    9305, 9306, 9401, 9402, 9403, 9404, 9405, 9406 };
	// Has to be an ASSERT: the loop below indexes keys up to kKeyCmdRows and would read past the
	// end of a shorter list.
	ASSERT_EQ(std::size(keys), size_t(kKeyCmdRows));
	ASSERT_EQ(kKeyCmdRows, 138u);

	// Rows whose IA command is not their key.
	const std::map<u32, u32> otherCommand
		= { { 13, 85 },	 { 14, 83 },  { 15, 84 },  { 29, 168 }, { 30, 169 },
		    { 31, 170 }, { 32, 171 }, { 33, 172 }, { 91, 2464 } };
	// Ties the handler pointer of a row to its text column, so that a row calling one method while
	// naming another is caught.
	const std::pair<SensorHandler, const char *> handlerNames[] = {
		{ &ISensorController::doIaCmd, "doIaCmd" },
		{ &ISensorController::doIaCmd_User, "doIaCmd_User" },
		{ &ISensorController::doHwdr, "doHwdr" },
		{ &ISensorController::doImageAdjust, "doImageAdjust" },
		{ &ISensorController::doDIS, "doDIS" },
		{ &ISensorController::doIaCmd_PanoTuning, "doIaCmd_PanoTuning" },
		{ &ISensorController::doMirror, "doMirror" },
		{ &ISensorController::doBeaway, "doBeaway" },
		{ &ISensorController::doDNThr, "doDNThr" },
		{ &ISensorController::doDNTime, "doDNTime" },
	};
	std::set<u32> seen;
	for (u32 i = 0; i < kKeyCmdRows; ++i) {
		const keycmd &row = kKeyCmdTable[i];
		EXPECT_EQ(row.key, keys[i]) << i;
		// insert() reports false in second when the key is already in the set. Rows are looked up
		// by key, so a repeated key would make the result ambiguous.
		EXPECT_TRUE(seen.insert(row.key).second) << "duplicate key " << row.key;
		EXPECT_NE(row.key_name[0], '\0') << i;
		if (!row.func)
			continue;
		const auto other = otherCommand.find(i);
		// Row 0 is not in the map, so key 34 must send command 34. Row 14 is, so key 17 must send
		// 83.
		EXPECT_EQ(row.ia_cmd, other == otherCommand.end() ? row.key : other->second) << i;
		const auto name = std::find_if(std::begin(handlerNames), std::end(handlerNames),
					       [&](const auto &h) { return h.first == row.func; });
		// Stops the test before name->second would dereference the end iterator.
		ASSERT_NE(name, std::end(handlerNames)) << i;
		EXPECT_EQ(row.func_name, std::string("&ISensorController::") + name->second) << i;
	}
}

// One lookup and its expected row. A row of -1 means the key is absent, and the remaining fields
// are then not compared.
struct LookupCase {
	u32 key;
	int row;
	u32 iaCmd;
	const char *keyName;
	const char *funcName;
};

class LookupTest : public KeyMapTest, public testing::WithParamInterface<LookupCase>
{
};

TEST_P(LookupTest, FindsTheRowByKey)
{
	const LookupCase &c = GetParam();
	keycmd row{};
	// A marker text in the output row shows that a miss leaves the caller's data as it was.
	std::strcpy(row.key_name, "untouched");
	int index = controller->findFromKeyCmdMap(kKeyCmdTable, c.key, row);
	EXPECT_EQ(index, c.row);
	if (c.row < 0) {
		EXPECT_STREQ(row.key_name, "untouched");
		return;
	}
	EXPECT_EQ(row.key, c.key);
	EXPECT_EQ(row.ia_cmd, c.iaCmd);
	EXPECT_STREQ(row.key_name, c.keyName);
	EXPECT_STREQ(row.func_name, c.funcName);
	EXPECT_EQ(row.func == nullptr, std::strcmp(c.funcName, "NULL") == 0);
}

// Covers the first and last rows, a row without a handler, and commands that differ from their
// key. Keys 83 and 17 guard against matching the wrong column: 83 is the key of row 13 but the
// command of row 14, so a search by command would return 14.
INSTANTIATE_TEST_SUITE_P(
	Lookup, LookupTest,
	testing::Values(LookupCase{ 34, 0, 34, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd" },
			LookupCase{ 9406, 137, 9406, "KEY_PANO_OFFSETY_4",
				    "&ISensorController::doIaCmd_PanoTuning" },
			LookupCase{ 8000, 74, 0, "KEY_SCHEME_MODE", "NULL" },
			LookupCase{ 17, 14, 83, "KEY_IRIS_UP", "&ISensorController::doIaCmd_User" },
			LookupCase{ 83, 13, 85, "KEY_IRIS_SIZE", "&ISensorController::doIaCmd" },
			LookupCase{ 2497, 91, 2464, "KEY_SENSOR_FPS",
				    "&ISensorController::doIaCmd_User" },
			LookupCase{ 12, -1, 0, "", "" }));

TEST_F(KeyMapTest, MissTracesAtLevelSix)
{
	setDebugSwitch(6, false);
	keycmd row{};
	testing::internal::CaptureStdout();
	controller->findFromKeyCmdMap(kKeyCmdTable, 12, row);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		  "\033[0m\033[0mcand not find key-cmd while key=12\n\033[0m");
}

TEST_F(KeyMapTest, ZoomFocusLockDropsLensCommands)
{
	SensorZoomFocusParam locked;
	locked.setLockZoomFocusEnable(true);
	controller->setSensorZoomFocusParam(locked);

	// The lock drops 1536 to 1616, both ends included. 1535 and 1617 lie just outside and must
	// still be sent. A dropped command also returns 0, so only the journal tells the two apart.
	for (u32 cmd : { 1536u, 1600u, 1616u, 1535u, 1617u }) {
		int value = 1;
		EXPECT_EQ(controller->doIaCmd(cmd, 0, &value), 0);
	}
	EXPECT_EQ(journalLines(),
		  (std::vector<std::string>{ "ia ch=0 cmd=1535 opt=0 val=1",
					     "ia ch=0 cmd=1617 opt=0 val=1" }));
}

TEST_F(KeyMapTest, SendsToTheChannelBelowTheCameraId)
{
	int value = 9;
	// Camera ids count from 1 and device channels from 0: id 2 must show up as ch=1, and id 1 as
	// ch=0.
	controller->setChannelID(2);
	EXPECT_EQ(controller->doIaCmd(34, 0, &value), 0);
	controller->setChannelID(1);
	value = 0;
	EXPECT_EQ(controller->doIaCmd(34, 1, &value), 0);
	EXPECT_EQ(value, 0);
	EXPECT_EQ(journalLines(),
		  (std::vector<std::string>{ "ia ch=1 cmd=34 opt=0 val=9",
					     "ia ch=0 cmd=34 opt=1 val=0" }));
}

TEST_F(KeyMapTest, FailureComesBackUnchangedAndUntraced)
{
	// The handler must hand back exactly this -4, neither turned into a general error code nor
	// accompanied by a trace.
	sim::ispSetFail(-1, 34, -4);
	int value = 3;
	testing::internal::CaptureStdout();
	EXPECT_EQ(controller->doIaCmd(34, 0, &value), -4);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(KeyMapTest, TracesBeginAndEndAtLevelSix)
{
	setDebugSwitch(6, false);
	// The begin trace shows the value passed in, 0, and the end trace the value read back, 77,
	// which proves that the two are printed on either side of the call.
	sim::ispSetValue(-1, 82, 77);
	int value = 0;
	testing::internal::CaptureStdout();
	controller->doIaCmd(82, 1, &value);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("====================== cmd:82 dir:1 val:0 ======m_nCameraID=(1)"
			   "===============begin\n"),
		  std::string::npos);
	EXPECT_NE(out.find("====================== cmd:82 dir:1 val:77 =====================end\n"),
		  std::string::npos);
}

TEST_F(KeyMapTest, UserCommandsWaitForAnIdleController)
{
	// Each of these flag bits alone makes the command be dropped with a result of 0, while 0x02
	// and 0x04 further down let it through, giving one journal line apiece.
	for (u32 busy : { 0x01u, 0x08u, 0x10u, 0x20u }) {
		Access::setFlags(*controller, busy);
		int value = 1;
		EXPECT_EQ(controller->doIaCmd_User(1539, 0, &value), 0);
	}
	EXPECT_TRUE(journalLines().empty());

	for (u32 idle : { 0x00u, 0x02u, 0x04u }) {
		Access::setFlags(*controller, idle);
		int value = 1;
		EXPECT_EQ(controller->doIaCmd_User(1539, 0, &value), 0);
	}
	EXPECT_EQ(journalLines().size(), 3u);
}

TEST_F(KeyMapTest, ScopedLockReleasesOnException)
{
	KRMutex &mutex = Access::mutex(*controller);
	try {
		// The throw leaves the block through the guard's destructor, which has to unlock; the
		// TryLock below would otherwise fail.
		KRMutexManager guard(&mutex, __FILE__, __LINE__);
		throw std::runtime_error("leave");
	} catch (const std::runtime_error &) {
	}
	EXPECT_TRUE(mutex.TryLock(__FILE__, __LINE__));
	mutex.Unlock(__FILE__, __LINE__);
}

TEST(BeawaySwitch, IsProcessWide)
{
	// Set through free functions, without a controller, so the value outlives the test and stays
	// true afterwards. Tests that depend on it set it themselves first.
	setshowBeawayFalg(false);
	EXPECT_FALSE(getshowBeawayFalg());
	EXPECT_FALSE(g_bShoWBeawayFalg);
	setshowBeawayFalg(true);
	EXPECT_TRUE(getshowBeawayFalg());
}

} // namespace
