// Key-command map, generic handlers, scoped lock and the beaway switch.
#include <cstring>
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
			EXPECT_EQ(std::string(row.func_name).rfind("&ISensorController::", 0), 0u);
		}
	}
	EXPECT_EQ(withoutHandler, 7u);
	EXPECT_STREQ(kKeyCmdTable[107].key_name, "IA_CMD_UI_SHUTTER_RESET");
	EXPECT_STREQ(kKeyCmdTable[42].func_name, "&ISensorController::doHwdr");
}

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
	sim::ispSetFail(-1, 34, -4);
	int value = 3;
	testing::internal::CaptureStdout();
	EXPECT_EQ(controller->doIaCmd(34, 0, &value), -4);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(KeyMapTest, TracesBeginAndEndAtLevelSix)
{
	setDebugSwitch(6, false);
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
		KRMutexManager guard(&mutex, __FILE__, __LINE__);
		throw std::runtime_error("leave");
	} catch (const std::runtime_error &) {
	}
	EXPECT_TRUE(mutex.TryLock(__FILE__, __LINE__));
	mutex.Unlock(__FILE__, __LINE__);
}

TEST(BeawaySwitch, IsProcessWide)
{
	setshowBeawayFalg(false);
	EXPECT_FALSE(getshowBeawayFalg());
	EXPECT_FALSE(g_bShoWBeawayFalg);
	setshowBeawayFalg(true);
	EXPECT_TRUE(getshowBeawayFalg());
}

} // namespace
