// Restore of recorded values, revert to the saved scheme and factory reset.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/BeawaySwitch.h"

#include "keyval/SensorKeys.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Tests that edit this file do so before a start, so that the controller builds its layout or its
// day/night default from the changed style.
constexpr const char *kStyleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";

// Puts the "ipc" image in place before each test body. A test that needs another image calls
// useImage again before it starts the controller.
class RestoreTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	// The result of getParamScheme is ignored. Starting from -2 means that a call which leaves the
	// argument alone cannot pass for scheme 0 in the comparisons below.
	int current()
	{
		int scheme = -2;
		ctrl->getParamScheme(scheme);
		return scheme;
	}
};

// The last argument of setParameter is false here, so 70 reaches the ISP but the recorded value
// stays at 50. That gap lets the test tell a resend of the record from a resend of the last value
// sent.
TEST_F(RestoreTest, RestoreResendsTheRecordedValue)
{
	begin(imageModule());
	EXPECT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 70, false), 0);
	sim::clearJournal();

	EXPECT_EQ(ctrl->restore(KEY_BRIGHTNESS), 0);
	EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));
	EXPECT_EQ(ctrl->restore(KEY_BRIGHTNESS), 0); // unchanged: sent again
	EXPECT_EQ(sim::journal().size(), 2u);
	EXPECT_EQ(cached(0, KEY_BRIGHTNESS), 50u);
}

// A key outside the scheme has no recorded value to send, so the call must answer -1, log both the
// failed position check and the key, and leave the ISP alone.
TEST_F(RestoreTest, RestoreOfAKeyNoSchemeHoldsIsReported)
{
	begin(imageModule());
	EXPECT_EQ(ctrl->restore(12), -1);
	EXPECT_NE(errorLog().find("-1 != nPos"), std::string::npos);
	EXPECT_NE(errorLog().find("restore key(12) failed! make sure it is sensor ui key \n"),
		  std::string::npos);
	EXPECT_TRUE(sim::journal().empty());
}

// The successful run fixes the order of the two sends. The second run then makes the exposure mode
// fail, and the focus mode that would follow must not be sent.
TEST_F(RestoreTest, RestoreAeModeStopsAtTheFirstFailure)
{
	begin(imageModule());
	EXPECT_TRUE(ctrl->restoreAeMode());
	EXPECT_EQ(sim::journal(),
		  (Lines{ "ia ch=0 cmd=16 opt=0 val=0", "ia ch=0 cmd=1536 opt=0 val=0" }));

	// Without this clear, the focus mode sent by the successful run would still be in the journal
	// and the last check would fail.
	sim::clearJournal();
	sim::ispSetFail(0, KEY_EXPOSE_MODE, -4);
	EXPECT_FALSE(ctrl->restoreAeMode());
	EXPECT_TRUE(setsOf(KEY_AUTO_FOCUS_MODE).empty());
}

TEST_F(RestoreTest, RevertWithTheFactorySetCurrentReadsNothing)
{
	begin(imageModule());
	// The index equal to the scheme count selects the factory set, which sits just after the saved
	// schemes.
	ctrl->setParamScheme(static_cast<int>(Access::schemeSum(*ctrl)));
	sim::clearJournal();
	// The start itself opens files, so the counters are cleared here to count only what the revert
	// opens.
	sim::resetFileStats();
	EXPECT_TRUE(ctrl->resetToLastParameters());
	EXPECT_EQ(sim::fileStats().opens, 0u);
	EXPECT_TRUE(sim::journal().empty());
}

// The value 70 is recorded in memory but not flushed, so the file still holds 50. The revert must
// send that one difference and no unchanged key, and must leave no flag set besides inited_flag.
TEST_F(RestoreTest, RevertSendsWhatChangedSinceTheLastFlush)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_CONTRAST, 70, true), 0);
	ASSERT_EQ(cached(0, KEY_CONTRAST), 70u);
	sim::clearJournal();

	EXPECT_TRUE(ctrl->resetToLastParameters());
	EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=2353 opt=0 val=50" }));
	EXPECT_EQ(cached(0, KEY_CONTRAST), 50u);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
}

// A refused day/night threshold does not stop the revert, but it is neither recorded
// as taken nor answered as success.
TEST_F(RestoreTest, RevertGoesOnPastARefusedThresholdAndAnswersFalse)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_DTN_THR, 40, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_NTD_THR, 80, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_CONTRAST, 70, true), 0);
	sim::ispSetFail(0, KEY_DTN_THR, -1);
	sim::clearJournal();

	EXPECT_FALSE(ctrl->resetToLastParameters());
	EXPECT_EQ(setsOf(KEY_CONTRAST), (Lines{ "ia ch=0 cmd=2353 opt=0 val=50" }));
	// The record of the next threshold carries what the ISP still runs.
	EXPECT_EQ(setsOf(KEY_NTD_THR), (Lines{ "ia ch=0 cmd=146 opt=0 rec=40,70,1" }));
	EXPECT_EQ(cached(0, KEY_DTN_THR), 40u);
	EXPECT_EQ(cached(0, KEY_NTD_THR), 70u);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));

	// Once the ISP takes it, the next revert sends it.
	sim::ispSetFail(0, KEY_DTN_THR, 0);
	sim::clearJournal();
	EXPECT_TRUE(ctrl->resetToLastParameters());
	EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=145 opt=0 rec=30,70,1" }));
	EXPECT_EQ(cached(0, KEY_DTN_THR), 30u);
}

// A threshold the ISP runs off record stays off record when a revert's send of it is refused.
TEST_F(RestoreTest, RefusedRevertKeepsAnUnsavedThresholdOffRecord)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_DTN_THR, 40, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_DTN_THR, 55, false), 0);
	sim::ispSetFail(0, KEY_DTN_THR, -1);
	EXPECT_FALSE(ctrl->resetToLastParameters());
	ASSERT_EQ(cached(0, KEY_DTN_THR), 40u);
	sim::ispSetFail(0, KEY_DTN_THR, 0);
	sim::clearJournal();

	EXPECT_EQ(ctrl->setParameter(KEY_DTN_THR, 40, true), 0);
	EXPECT_EQ(setsOf(KEY_DTN_THR), (Lines{ "ia ch=0 cmd=145 opt=0 rec=40,70,1" }));
}

struct RevertFileCase {
	const char *name;
	long records; ///< -1: no file
	size_t tail;
	bool reversed; ///< records in reverse order
	bool applied; ///< the file holds every entry, so the revert takes it
	size_t dropped = 0; ///< records then left off its end
};

class RevertFileTest : public RestoreTest, public ::testing::WithParamInterface<RevertFileCase>
{
};

TEST_P(RevertFileTest, OnlyAFileHoldingEveryEntryIsAppliedByKey)
{
	const RevertFileCase &param = GetParam();
	begin(imageModule());
	std::vector<KeyVal> saved = readSchemeFile(schemePath(0));
	ASSERT_EQ(ctrl->setParameter(KEY_CONTRAST, 70, true), 0);
	if (param.records < 0) {
		removeDeviceFile(schemePath(0));
	} else {
		saved.resize(std::min<size_t>(saved.size(), size_t(param.records)) - param.dropped);
		if (param.reversed)
			std::reverse(saved.begin(), saved.end());
		writeDeviceFile(schemePath(0),
				std::string(reinterpret_cast<const char *>(saved.data()),
					    saved.size() * sizeof(KeyVal))
					+ std::string(param.tail, '\x11'));
	}
	sim::clearJournal();

	EXPECT_EQ(ctrl->resetToLastParameters(), param.applied);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	if (param.applied) {
		EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=2353 opt=0 val=50" }));
		EXPECT_EQ(cached(0, KEY_CONTRAST), 50u);
	} else {
		EXPECT_TRUE(sim::journal().empty());
		EXPECT_EQ(cached(0, KEY_CONTRAST), 70u);
		EXPECT_NE(errorLog().find("every entry of the scheme in szTmp"), std::string::npos);
	}
}

INSTANTIATE_TEST_SUITE_P(Files, RevertFileTest,
			 ::testing::Values(RevertFileCase{ "missing", -1, 0, false, false },
					   RevertFileCase{ "empty", 0, 0, false, false },
					   RevertFileCase{ "short", 10, 0, false, false },
					   RevertFileCase{ "lastMissing", 10000, 0, false, false,
							   1 },
					   RevertFileCase{ "partialRecord", 10000, 3, false, true },
					   RevertFileCase{ "long", 10000, 8, false, true },
					   RevertFileCase{ "reordered", 10000, 0, true, true }),
			 [](const auto &info) { return std::string(info.param.name); });

// The controller exists but init has not run. The return values differ: the restores report
// failure, while the revert answers true although it sent nothing, so true does not prove that
// values went out.
TEST_F(RestoreTest, BeforeInitNothingIsTouched)
{
	makeController();
	EXPECT_EQ(ctrl->restore(KEY_BRIGHTNESS), -1);
	EXPECT_FALSE(ctrl->restoreAeMode());
	EXPECT_TRUE(ctrl->resetToLastParameters());
	EXPECT_TRUE(sim::journal().empty());
}

// Without init there is no configuration to start again with: the reset leaves the
// controller and the flash alone, and the host's init then starts it on its own module.
TEST_F(RestoreTest, FactoryResetWithoutInitIsRefused)
{
	for (const bool initedBefore : { false, true }) {
		makeController();
		if (initedBefore) {
			initAndPark(imageModule());
			ctrl->uinit();
		}
		writeDeviceFile(schemePath(0), "saved");
		sim::clearJournal();

		EXPECT_FALSE(ctrl->resetParameters()) << initedBefore;

		EXPECT_EQ(Access::flags(*ctrl), 0u) << initedBefore;
		EXPECT_FALSE(Access::threadRunning(*ctrl)) << initedBefore;
		EXPECT_EQ(readDeviceFile(schemePath(0)), "saved") << initedBefore;
		EXPECT_TRUE(sim::journal().empty()) << initedBefore;
		removeDeviceFile(schemePath(0));
		initAndPark(imageModule());
		EXPECT_EQ(ctrl->getSensorType(), imageModule().getModuleId()) << initedBefore;
		EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag)) << initedBefore;
	}
}

// Everything a reset must undo is changed first: values in schemes 0 and 2, the current scheme,
// the parameter mode and a stray file. The files are then compared byte for byte with those of the
// first start.
TEST_F(RestoreTest, FactoryResetRecreatesTheFirstBootState)
{
	begin(imageModule());
	std::vector<std::string> firstBoot;
	for (int s = 0; s < 4; ++s)
		firstBoot.push_back(readDeviceFile(schemePath(s)));
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 70, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->setParamScheme(2);
	ASSERT_EQ(ctrl->setParameter(KEY_CONTRAST, 20, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->setParamMode(0);
	// This image keeps its schemes under the plain names, so a reset must remove the thermal file
	// and not create it again.
	writeDeviceFile(schemePath(1, true), "thermal");

	EXPECT_TRUE(ctrl->resetParameters());

	for (int s = 0; s < 4; ++s)
		EXPECT_EQ(readDeviceFile(schemePath(s)), firstBoot[s]) << s;
	EXPECT_FALSE(deviceFileExists(schemePath(1, true)));
	// The stamp is the number 8 in four little-endian bytes. The explicit length is needed because
	// the string would otherwise end at the first zero byte.
	EXPECT_EQ(readDeviceFile("/mnt/mtd/code/config_file/snsversion.cfg"),
		  std::string("\x08\0\0\0", 4));
	EXPECT_EQ(current(), 0);
	int mode = -1;
	ctrl->getParamMode(mode);
	EXPECT_EQ(mode, 1);
	EXPECT_EQ(cached(0, KEY_BRIGHTNESS), 50u);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	EXPECT_TRUE(Access::threadRunning(*ctrl));
	// The factory values went out before the teardown.
	EXPECT_FALSE(setsOf(KEY_CONTRAST).empty());
}

/// What keeps a factory reset from taking effect.
enum class ResetBlock {
	RemoveRefused, ///< the flash refuses to remove the files (read-only)
	ImmutableFile, ///< scheme 0's file carries the immutable attribute (a real one)
	ReadOnlyFlash, ///< the files are removed, none can be created again
	FullFlash, ///< the files are removed, writing them again finds no space
	SyncFails, ///< the files are removed, their new content cannot be synced
	DirectorySyncFails, ///< the files are renamed into place, the directory cannot be synced
};

// The expected brightness follows from the block: where the old file survives, the flushed 70 is
// loaded again; where it is removed but cannot be rewritten, the factory value 50 serves from
// memory.
struct BlockedResetCase {
	const char *name;
	ResetBlock block;
	// Appended directly to the path in the expected text, hence the leading space in each value.
	const char *logged; ///< the error log's line about scheme 0's file
	bool removed; ///< the cleanup removed the files
	u32 brightness; ///< scheme 0's value afterwards
	u32 schemeMode = 0; ///< scheme 0's saved scheme mode
};

void PrintTo(const BlockedResetCase &c, std::ostream *os)
{
	*os << c.name;
}

class BlockedResetTest : public RestoreTest, public ::testing::WithParamInterface<BlockedResetCase>
{
};

TEST_P(BlockedResetTest, AnswersFalseLogsTheFileAndKeepsWorking)
{
	const BlockedResetCase &param = GetParam();
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 70, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, static_cast<int>(param.schemeMode), true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	std::unique_ptr<ImmutableHostFile> immutable;
	switch (param.block) {
	case ResetBlock::RemoveRefused:
		sim::failFileCall(sim::FileCall::Remove, sim::FileFault::ReadOnly);
		break;
	case ResetBlock::ImmutableFile:
		immutable = std::make_unique<ImmutableHostFile>(sim::hostPath(schemePath(0)));
		if (!immutable->held())
			GTEST_SKIP() << "the file system refuses the immutable attribute";
		break;
	case ResetBlock::ReadOnlyFlash:
		sim::failFileCall(sim::FileCall::Open, sim::FileFault::ReadOnly);
		break;
	case ResetBlock::FullFlash:
		sim::failFileCall(sim::FileCall::Write, sim::FileFault::NoSpace);
		break;
	case ResetBlock::SyncFails:
		sim::failFileCall(sim::FileCall::Sync, sim::FileFault::IoError);
		break;
	case ResetBlock::DirectorySyncFails:
		sim::failFileCall(sim::FileCall::SyncDir, sim::FileFault::IoError);
		break;
	}

	EXPECT_FALSE(ctrl->resetParameters());

	EXPECT_NE(errorLog().find(std::string("factory reset: ") + schemePath(0) + param.logged),
		  std::string::npos)
		<< errorLog();
	EXPECT_EQ(errorLog().find("factory reset: the parameter files are removed")
			  != std::string::npos,
		  param.removed);
	// Working with what it has: initialised, scheme 0 current, the thread running, and
	// the ISP in line with what scheme 0 records.
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	EXPECT_EQ(current(), 0);
	EXPECT_TRUE(Access::threadRunning(*ctrl));
	EXPECT_EQ(cached(0, KEY_BRIGHTNESS), param.brightness);
	ASSERT_FALSE(setsOf(KEY_BRIGHTNESS).empty());
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS).back(),
		  "ia ch=0 cmd=34 opt=0 val=" + std::to_string(param.brightness));
}

INSTANTIATE_TEST_SUITE_P(
	Blocks, BlockedResetTest,
	::testing::Values(BlockedResetCase{ "removeRefused", ResetBlock::RemoveRefused,
					    " is still there", false, 70 },
			  // The surviving scheme 0 turns the day/night automation on again.
			  BlockedResetCase{ "removeRefusedDayNight", ResetBlock::RemoveRefused,
					    " is still there", false, 70, 2 },
			  BlockedResetCase{ "immutableFile", ResetBlock::ImmutableFile,
					    " is still there", false, 70 },
			  BlockedResetCase{ "readOnlyFlash", ResetBlock::ReadOnlyFlash,
					    " could not be written", true, 50 },
			  BlockedResetCase{ "fullFlash", ResetBlock::FullFlash,
					    " could not be written", true, 50 },
			  BlockedResetCase{ "syncFails", ResetBlock::SyncFails,
					    " could not be written", true, 50 },
			  BlockedResetCase{ "directorySyncFails", ResetBlock::DirectorySyncFails,
					    " could not be written", true, 50 }),
	[](const auto &info) { return std::string(info.param.name); });

/// The keys of an array, in order.
std::vector<u32> keysOf(const std::vector<KeyVal> &records)
{
	// Order is kept, so comparing two results checks the position of each key as well as its
	// presence. The values are left out because they may differ between schemes.
	std::vector<u32> keys;
	for (const KeyVal &r : records)
		keys.push_back(r.key);
	return keys;
}

struct HiddenControlCase {
	const char *name;
	std::vector<AVStreamParam> streams;
};

class HiddenControlResetTest : public RestoreTest,
			       public testing::WithParamInterface<HiddenControlCase>
{
};

// The stream check at the end of a start hides WDR (50 fps) or beaway (a small MJPEG
// stream); the start that a reset makes must not build its layout without them.
TEST_P(HiddenControlResetTest, FactoryResetKeepsTheLayout)
{
	sim::videoStream().setStreams(GetParam().streams);
	begin(imageModule());
	const u32 schemes = Access::schemeSum(*ctrl);
	const std::vector<u32> layout = keysOf(Access::scheme(*ctrl, schemes));
	ASSERT_TRUE(!Access::showWdr(*ctrl) || !getshowBeawayFalg());

	EXPECT_TRUE(ctrl->resetParameters());

	EXPECT_EQ(keysOf(Access::scheme(*ctrl, schemes)), layout);
	for (int s = 0; s < static_cast<int>(schemes); ++s)
		EXPECT_EQ(keysOf(readSchemeFile(schemePath(s))), layout) << s;
	// A value saved after the reset is there at the next start.
	ASSERT_EQ(ctrl->setParameter(1571, 2, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	start(imageModule());
	EXPECT_EQ(cached(0, 1571), 2u);
	// A new process starts with every control offered: the layout is the same.
	ctrl->uinit();
	setshowBeawayFalg(true);
	begin(imageModule());
	EXPECT_EQ(keysOf(Access::scheme(*ctrl, schemes)), layout);
}

INSTANTIATE_TEST_SUITE_P(Streams, HiddenControlResetTest,
			 testing::Values(HiddenControlCase{ "fiftyFps", { { 50, 0, 1080 } } },
					 HiddenControlCase{ "smallMjpeg",
							    { { 25, 1, 240 }, { 25, 0, 1080 } } }),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(RestoreTest, FactoryResetKeepsAStyleOfMoreControlsThanTheMapHasRows)
{
	// 144 controls: above the map's 138 rows, within the first start's room of 150.
	constexpr u32 kControls = 144;
	// The first start only measures how many entries the unchanged style gives. If that were 40,
	// the loop below would add 104 controls with ids 9100 to 9203 to reach 144.
	const u32 before = Access::keyValSum(start(imageModule()));
	ASSERT_LT(before, kControls);
	std::string extra;
	for (u32 i = 0; i < kControls - before; ++i)
		extra += "<control id=\"" + std::to_string(9100 + i) + "\" value=\"7\"/>";
	const std::string brightness = "label=\"Brightness\" min=\"0\" max=\"100\" step=\"1\"/>";
	// The matched text is put back ahead of the additions, so the brightness control itself is
	// kept.
	replaceInDeviceFile(kStyleFile, brightness, brightness + extra);
	ctrl->uinit();
	// Without a stamp the files are written anew in the wider layout.
	removeDeviceFile("/mnt/mtd/code/config_file/snsversion.cfg");
	begin(imageModule());
	const u32 schemes = Access::schemeSum(*ctrl);
	const std::vector<u32> layout = keysOf(Access::scheme(*ctrl, schemes));
	// Proves that the wider layout was really in use before the reset; without it the later
	// comparison could pass on a shorter one.
	ASSERT_EQ(layout.size(), kControls);

	EXPECT_TRUE(ctrl->resetParameters());

	EXPECT_EQ(keysOf(Access::scheme(*ctrl, schemes)), layout);
	// The last entry is the first to be lost if the reset makes too little room, so this key is
	// set, flushed and read back after a new start.
	const u32 lastKey = layout.back();
	ASSERT_EQ(ctrl->setParameter(static_cast<int>(lastKey), 9, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	EXPECT_EQ(readSchemeFile(schemePath(0)).size(), kControls);
	start(imageModule());
	EXPECT_EQ(cached(0, lastKey), 9u);
}

TEST_F(RestoreTest, FactoryResetOfADayNightLprImageEndsOnSchemeZero)
{
	useImage("lpr");
	// With the value 2 the image starts with the day/night automation on, which the assertion
	// after the start confirms.
	replaceInDeviceFile(kStyleFile, "<control id=\"8000\" value=\"0\"",
			    "<control id=\"8000\" value=\"2\"");
	begin(imageModule());
	ASSERT_TRUE(Access::dayNightMode(*ctrl));
	// Moves away from scheme 0, so that ending there is the work of the reset.
	ASSERT_TRUE(ctrl->setParamScheme(1));

	EXPECT_TRUE(ctrl->resetParameters());

	EXPECT_EQ(current(), 0);
	EXPECT_TRUE(Access::dayNightMode(*ctrl));
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	// By day the automation keeps it there.
	runThreadPass();
	EXPECT_EQ(current(), 0);
}

// The reset rereads the module file only at a debug level above five, hence level 6. The 100000
// nested elements must be refused with a message instead of being followed down, and the reset
// must still succeed.
TEST_F(RestoreTest, FactoryResetAtLevelSixRefusesADeepModuleFile)
{
	begin(moduleWith("(max_scheme=2)"));
	std::string deep = "<moduleConfig>";
	for (int i = 0; i < 100000; ++i)
		deep += "<hardware>";
	writeDeviceFile("/hd1/moduleConfig/moduleConfig.xml", deep);
	setDebugSwitch(6, false);
	testing::internal::CaptureStderr();
	// The wrapper takes what the reset prints to standard output at this level; the message looked
	// for goes to standard error.
	stdoutOf([&] { EXPECT_TRUE(ctrl->resetParameters()); });
	EXPECT_NE(testing::internal::GetCapturedStderr().find("nests elements deeper than"),
		  std::string::npos);
	// The stored configuration serves.
	EXPECT_EQ(Access::schemeSum(*ctrl), 2u);
	EXPECT_EQ(current(), 0);
}

// The module file lists both channels of a double-sensor board; the thermal
// channel's reset keeps the thermal core's configuration (2 schemes, not 4).
TEST_F(RestoreTest, FactoryResetAtLevelSixKeepsTheChannelsOwnModule)
{
	useImage("thermal");
	const ModuleConfigure thermal = imageModule(1);
	ISensorController &c = start(thermal, 2);
	ASSERT_EQ(Access::schemeSum(c), 2u);
	setDebugSwitch(6, false);
	stdoutOf([&] { EXPECT_TRUE(c.resetParameters()); });
	EXPECT_EQ(Access::sysConf(c).moduleConfig.nModuleId, thermal.getModuleId());
	EXPECT_EQ(Access::schemeSum(c), 2u);
}

struct ResetSourceCase {
	const char *name;
	int debugLevel;
	// When false, the module file is replaced by one that lists only another board, with 9
	// schemes.
	bool configMatches; ///< the module file lists this board
	u32 schemes; ///< scheme count after the reset
};

class ResetSourceTest : public RestoreTest, public ::testing::WithParamInterface<ResetSourceCase>
{
};

// Stored configuration: 2 schemes; the module file says 4.
TEST_P(ResetSourceTest, DebugLevelAboveFiveReadsTheModuleFile)
{
	const ResetSourceCase &param = GetParam();
	// The controller starts with 2 schemes at the default debug level, and the switch is changed
	// afterwards, so a different count at the end can only come from the reset.
	begin(moduleWith("(max_scheme=2)"));
	ASSERT_EQ(Access::schemeSum(*ctrl), 2u);
	if (!param.configMatches)
		writeDeviceFile("/hd1/moduleConfig/moduleConfig.xml",
				"<moduleConfig><hardware model=\"Other\" code=\"X\">"
				"<module id=\"1\" parameters=\"\" detail=\"(max_scheme=9)\"/>"
				"</hardware></moduleConfig>");
	setDebugSwitch(param.debugLevel, false);

	EXPECT_TRUE(ctrl->resetParameters());

	EXPECT_EQ(Access::schemeSum(*ctrl), param.schemes);
	EXPECT_EQ(current(), 0);
}

// Levels 5 and 6 mark both sides of the limit: 5 keeps the stored 2 schemes and 6 takes the 4 of
// the module file. In the last case no entry matches the board, so the count falls back to 2 and
// not to the other board's 9.
INSTANTIATE_TEST_SUITE_P(Sources, ResetSourceTest,
			 ::testing::Values(ResetSourceCase{ "stored", 5, true, 2 },
					   ResetSourceCase{ "moduleFile", 6, true, 4 },
					   ResetSourceCase{ "emptyList", 6, false, 2 }),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace
