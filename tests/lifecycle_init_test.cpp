// Initialisation and teardown on the sample device images.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/Sanitizers.h"

#if defined(SENSOR_UNDER_ASAN) || defined(SENSOR_UNDER_TSAN)
// The sanitizers' allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "keyval/SensorKeys.h"
#include "persistence/SensorFile.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

/// Bytes the process holds on the heap now.
size_t heapInUse()
{
#if defined(SENSOR_UNDER_ASAN) || defined(SENSOR_UNDER_TSAN)
	// The sanitizers replace malloc, so the C library's own statistics would not see these
	// allocations.
	return __sanitizer_get_current_allocated_bytes();
#else
	// This field counts bytes in allocated blocks. Freed memory that the allocator keeps for reuse
	// is not in it.
	return mallinfo2().uordblks;
#endif
}

constexpr const char *kVersionPath = "/mnt/mtd/code/config_file/snsversion.cfg";

class InitTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	/// Starts once so that the scheme files and the factory set exist, then tears down.
	std::vector<KeyVal> firstBootFactory()
	{
		ISensorController &c = start(imageModule());
		// The factory set sits one index behind the user schemes: with four schemes, 0 to 3 have
		// files and index 4 is the factory set. It must be copied before uinit, which releases the
		// arrays.
		std::vector<KeyVal> factory = Access::scheme(c, Access::schemeSum(c));
		c.uinit();
		return factory;
	}

	std::string versionBytes() const { return readDeviceFile(kVersionPath); }
};

TEST_F(InitTest, ConstructionLeavesEveryMemberAtItsStartValue)
{
	ISensorController &c = makeController();
	EXPECT_EQ(Access::flags(c), 0u);
	EXPECT_TRUE(Access::released(c));
	EXPECT_EQ(Access::keyValSum(c), 0u);
	EXPECT_EQ(Access::schemeSum(c), 0u);
	EXPECT_EQ(Access::lastSchedule(c), 255);
	EXPECT_TRUE(Access::showWdr(c));
	EXPECT_FALSE(Access::lprDevice(c));
	EXPECT_FALSE(Access::scheduleMode(c));
	EXPECT_FALSE(Access::dayNightMode(c));
	EXPECT_FALSE(Access::threadRunning(c));
	EXPECT_EQ(Access::thread(c).name(), "SensorThread");
	int value = 0;
	// -1 means that no scheme is selected. Tests further down expect the same answer again after
	// uinit.
	c.getParamScheme(value);
	EXPECT_EQ(value, -1);
	c.getParamMode(value);
	EXPECT_EQ(value, 1);
	SensorZoomFocusParam zoomFocus;
	c.getSensorZoomFocusParam(zoomFocus);
	EXPECT_FALSE(zoomFocus.getLockZoomFocusEnable());
}

TEST_F(InitTest, FirstBootCreatesLoadsAndAppliesSchemeZero)
{
	ISensorController &c = start(imageModule());

	const u32 n = Access::keyValSum(c);
	// Later tests change record 5 of a scheme file directly, so the style has to give at least six
	// entries.
	ASSERT_GT(n, 5u);
	ASSERT_EQ(Access::schemeSum(c), 4u);
	const std::vector<KeyVal> factory = Access::scheme(c, 4);
	for (int s = 0; s < 4; ++s) {
		const std::vector<KeyVal> file = readSchemeFile(schemePath(s));
		ASSERT_EQ(file.size(), n) << s;
		EXPECT_EQ(valueOf(file, KEY_SCHEME_MODE), 0) << s;
		const std::vector<KeyVal> loaded = Access::scheme(c, s);
		// Comparing bytes demands the same order as well as the same values. The size check above
		// keeps the comparison inside both vectors.
		EXPECT_EQ(0, std::memcmp(file.data(), loaded.data(), n * sizeof(KeyVal))) << s;
	}
	EXPECT_EQ(valueOf(factory, KEY_SCHEME_MODE), 0);
	EXPECT_FALSE(Access::dayNightMode(c));
	EXPECT_FALSE(Access::scheduleMode(c));
	EXPECT_EQ(versionBytes(), kStamp8);

	int scheme = -1;
	ASSERT_TRUE(c.getParamScheme(scheme));
	EXPECT_EQ(scheme, 0);
	EXPECT_EQ(Access::flags(c), u32(inited_flag));
	EXPECT_TRUE(Access::threadRunning(c));
	// The first switch applies every entry, brightness among them.
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS).size(), 1u);
}

TEST_F(InitTest, AThreadThatCannotBeCreatedIsReportedAndTheControllerWorks)
{
	// A first start without the fault creates the scheme files and the stamp. The log is then
	// removed, so what it holds later comes from the faulted start.
	start(imageModule()).uinit();
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	sim::failThreadCreation(true);
	ISensorController &c = makeController();
	// init answers true although the thread is missing. The failure shows only in the log and in
	// threadRunning, and setting and saving must work without the thread.
	EXPECT_TRUE(c.init(imageModule()));
	EXPECT_FALSE(Access::threadRunning(c));
	EXPECT_EQ(Access::flags(c), u32(inited_flag));
	EXPECT_NE(errorLog().find("m_pSensorThread->start()"), std::string::npos) << errorLog();
	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 61, true), 0);
	EXPECT_EQ(c.flush(), 0);
	c.uinit();

	// Once threads can be created again, the next init starts it.
	sim::failThreadCreation(false);
	// The 61 found after this start was read from the file, which proves that the flush without a
	// thread reached it.
	initAndPark(imageModule());
	EXPECT_TRUE(Access::threadRunning(c));
	EXPECT_EQ(valueOf(Access::scheme(c, 0), KEY_BRIGHTNESS), 61);
}

TEST_F(InitTest, SchemeModeOfSchemeZeroPicksTheAutomation)
{
	const std::vector<KeyVal> factory = firstBootFactory();
	// 1 selects the schedule and 2 day/night. 7 stands for a value that is neither and must leave
	// both off.
	for (u32 mode : { 1u, 2u, 7u }) {
		std::vector<KeyVal> scheme0 = readSchemeFile(schemePath(0));
		ASSERT_EQ(scheme0[0].key, KEY_SCHEME_MODE);
		scheme0[0].value = mode;
		writeSchemeFile(schemePath(0), scheme0);
		// Each turn counts the brightness commands of its own start, so the lines of the turn
		// before have to go.
		sim::clearJournal();
		ISensorController &c = start(imageModule());
		EXPECT_EQ(Access::scheduleMode(c), mode == 1) << mode;
		EXPECT_EQ(Access::dayNightMode(c), mode == 2) << mode;
		// Day/night: the pass of init picks scheme 0 by day, applying all of it.
		int scheme = -1;
		c.getParamScheme(scheme);
		EXPECT_EQ(scheme, 0) << mode;
		EXPECT_EQ(setsOf(KEY_BRIGHTNESS).size(), 1u) << mode;
		// The next turn rewrites the file of scheme 0, which must not happen under a running
		// controller.
		c.uinit();
	}
}

/// What stands at the stamp's path.
enum class StampKind { Absent, File, Directory };

// One stamp found at start. wiped says whether the saved files are then replaced by factory
// values; it also decides whether the version warning is expected.
struct StampCase {
	const char *name;
	StampKind kind;
	std::string bytes;
	bool wiped;
};

class VersionStampTest : public InitTest, public ::testing::WithParamInterface<StampCase>
{
};

TEST_P(VersionStampTest, WipesParameterFilesOnlyForAMissingOrOtherStamp)
{
	const StampCase &param = GetParam();
	firstBootFactory();
	std::vector<KeyVal> scheme0 = readSchemeFile(schemePath(0));
	ASSERT_EQ(scheme0[5].key, KEY_BRIGHTNESS);
	// 77 differs from the factory's 50, so a single read tells a kept file from one that was wiped
	// and created anew.
	scheme0[5].value = 77;
	writeSchemeFile(schemePath(0), scheme0);
	// The file under the thermal name is not used by this channel. It shows that the wipe covers
	// both families of names.
	writeDeviceFile(schemePath(0, true), "thermal");
	// Clearing the path first gives each row the same start, and a directory can be made only
	// where no file stands.
	removeDeviceFile(kVersionPath);
	if (param.kind == StampKind::File)
		writeDeviceFile(kVersionPath, param.bytes);
	if (param.kind == StampKind::Directory)
		makeDeviceDir(kVersionPath);
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	setDebugSwitch(4, false); // warn traces show above level 3

	ISensorController &c = start(imageModule());

	EXPECT_EQ(valueOf(readSchemeFile(schemePath(0)), KEY_BRIGHTNESS), param.wiped ? 50 : 77);
	EXPECT_EQ(valueOf(Access::scheme(c, 0), KEY_BRIGHTNESS), param.wiped ? 50 : 77);
	EXPECT_EQ(deviceFileExists(schemePath(0, true)), !param.wiped);
	// Whether kept or created anew, the last scheme's file must be complete after the start.
	EXPECT_EQ(readSchemeFile(schemePath(3)).size(), Access::keyValSum(c));
	// A stamp that held the version is left as it was, not written again.
	if (param.kind != StampKind::Directory) {
		EXPECT_EQ(versionBytes(), param.wiped ? kStamp8 : param.bytes);
	}
	EXPECT_EQ(errorLog().find("check the sensor version,   local(") != std::string::npos,
		  param.wiped);
	EXPECT_EQ(errorLog().find("version stamp(" + std::string(kVersionPath)
				  + ") exists but cannot be read: the parameter files are kept\n")
			  != std::string::npos,
		  param.kind == StampKind::Directory);
}

// The first four bytes decide. "short" begins like version 8 but has only two bytes, so it counts
// as another version; "sameLong" has a fifth byte and still matches. A directory cannot be read,
// and then the values are kept rather than wiped.
INSTANTIATE_TEST_SUITE_P(
	Stamps, VersionStampTest,
	::testing::Values(StampCase{ "missing", StampKind::Absent, "", true },
			  StampCase{ "empty", StampKind::File, "", true },
			  StampCase{ "short", StampKind::File, std::string("\x08\0", 2), true },
			  StampCase{ "other", StampKind::File, std::string("\x07\0\0\0", 4), true },
			  StampCase{ "same", StampKind::File, kStamp8, false },
			  StampCase{ "sameLong", StampKind::File, kStamp8 + "\xff", false },
			  StampCase{ "directory", StampKind::Directory, "", false }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(InitTest, AnUnwritableStampKeepsTheFlushedValuesAcrossStarts)
{
	firstBootFactory();
	writeDeviceFile(kVersionPath, std::string("\x07\0\0\0", 4));
	// The immutable attribute lasts as long as this object lives. Stamp 7 therefore stays through
	// all the starts below, and each of them meets the mismatch again.
	const ImmutableHostFile stamp(sim::hostPath(kVersionPath));
	if (!stamp.held())
		GTEST_SKIP() << "the file system refuses the immutable attribute";
	setDebugSwitch(4, false);

	ISensorController &c = start(imageModule());
	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 66, true), 0);
	ASSERT_EQ(c.flush(), 0);
	// If a start wiped without being able to record version 8, the next one would wipe again and
	// the user's 66 would be lost each time.
	for (int restart = 0; restart < 2; ++restart) {
		start(imageModule());
		EXPECT_EQ(cached(0, KEY_BRIGHTNESS), 66u) << restart;
		EXPECT_EQ(valueOf(readSchemeFile(schemePath(0)), KEY_BRIGHTNESS), 66) << restart;
	}
	EXPECT_NE(errorLog().find("version stamp(" + std::string(kVersionPath)
				  + ") cannot be written: the parameter files are kept\n"),
		  std::string::npos);
}

TEST_F(InitTest, VersionMismatchWarningNamesBothVersions)
{
	firstBootFactory();
	writeDeviceFile(kVersionPath, std::string("\x07\0\0\0", 4));
	setDebugSwitch(4, false);
	start(imageModule());
	// The stamp is a little-endian 32-bit number, so the bytes 07 00 00 00 are reported as
	// local(7).
	EXPECT_NE(errorLog().find("check the sensor version,   local(7) --> libsensordll.so(8), "
				  "source the cmd: rm -rf /mnt/mtd/code/config*/sensor*\n"),
		  std::string::npos);
}

/// A start on a stamp of another version, with the flash failing or cut during it.
struct UpgradeCase {
	const char *name;
	std::string stamp; ///< the stamp before the start; empty: none
	bool faulted; ///< whether call and fault are armed for the start
	sim::FileCall call;
	sim::FileFault fault;
	// Calls of this kind that still succeed before the fault strikes: with 1, the first removal
	// works, the next fails, and three of the four files are left.
	unsigned long skipCalls;
	int keptFiles; ///< scheme files that still hold the user's value after the start
	std::string stampAfter;
	const char *logged; ///< what the error log then says; nullptr: not looked at
};

// Runs a start on an old stamp while the simulated flash fails, then a second start without
// faults. What must hold across both is that the stamp says 8 only when no wipe is due any more,
// so a later start neither skips a wipe nor repeats one.
class UpgradeWipeTest : public InitTest, public ::testing::WithParamInterface<UpgradeCase>
{
protected:
	static constexpr int kSchemes = 4;
	static constexpr long kUserBrightness = 77;

	void setUserBrightness()
	{
		for (int s = 0; s < kSchemes; ++s) {
			std::vector<KeyVal> records = readSchemeFile(schemePath(s));
			// A failed ASSERT leaves only this function, so callers wrap the call in
			// ASSERT_NO_FATAL_FAILURE to stop as well. The check keeps 77 from landing in some
			// other key's record.
			ASSERT_EQ(records[5].key, KEY_BRIGHTNESS);
			records[5].value = kUserBrightness;
			writeSchemeFile(schemePath(s), records);
		}
	}

	int filesWithUserBrightness() const
	{
		int kept = 0;
		for (int s = 0; s < kSchemes; ++s)
			kept += valueOf(readSchemeFile(schemePath(s)), KEY_BRIGHTNESS)
				== kUserBrightness;
		return kept;
	}

	/// The start under test, with the row's fault armed while it runs.
	void faultedStart(const UpgradeCase &param)
	{
		if (param.faulted && param.fault == sim::FileFault::PowerCut) {
			GTEST_FLAG_SET(death_test_style, "fast");
			// The power cut ends the process, so the start runs in a forked child. What the child
			// wrote to the device directory stays for the checks in the parent. If the fault does
			// not strike, the child leaves with 0 instead of the crash code and the test fails.
			EXPECT_EXIT(
				{
					sim::failFileCall(param.call, param.fault, param.skipCalls);
					start(imageModule());
					std::_Exit(0);
				},
				testing::ExitedWithCode(sim::kCrashExitCode), "");
			// The fault was armed in the child alone, so the parent has nothing to clear.
			return;
		}
		if (param.faulted)
			sim::failFileCall(param.call, param.fault, param.skipCalls);
		// uinit also runs with the fault armed. The faults are cleared afterwards so that the
		// second start meets a working flash.
		start(imageModule()).uinit();
		sim::clearFileFaults();
	}
};

TEST_P(UpgradeWipeTest, StampTakesTheVersionOnlyOnceTheWipeHasRun)
{
	const UpgradeCase &param = GetParam();
	firstBootFactory();
	ASSERT_NO_FATAL_FAILURE(setUserBrightness());
	// The first boot left a stamp of version 8. It has to go, since an empty stamp in the row
	// stands for no stamp at all.
	removeDeviceFile(kVersionPath);
	if (!param.stamp.empty())
		writeDeviceFile(kVersionPath, param.stamp);
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	setDebugSwitch(4, false);

	faultedStart(param);

	EXPECT_EQ(filesWithUserBrightness(), param.keptFiles);
	EXPECT_EQ(versionBytes(), param.stampAfter);
	if (param.logged) {
		EXPECT_NE(errorLog().find(param.logged), std::string::npos) << errorLog();
	}

	// Values saved since: the next start wipes them only when the wipe is still due.
	const bool wipeDone = param.stampAfter == kStamp8;
	ASSERT_NO_FATAL_FAILURE(setUserBrightness());
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	ISensorController &c = start(imageModule());
	const long expected = wipeDone ? kUserBrightness : 50;
	EXPECT_EQ(valueOf(Access::scheme(c, 0), KEY_BRIGHTNESS), expected);
	EXPECT_EQ(filesWithUserBrightness(), wipeDone ? kSchemes : 0);
	EXPECT_EQ(versionBytes(), kStamp8);
	EXPECT_EQ(errorLog().find("check the sensor version") != std::string::npos, !wipeDone);
}

// Version 7 as it is stored: four bytes, lowest first.
const std::string kStamp7("\x07\0\0\0", 4);

// The stamp is proven writable, the files go, then the stamp's own write fails:
// it keeps what it said, so the next start wipes again and only then stamps 8.
TEST_F(UpgradeWipeTest, AStampThatFailsAfterTheWipeHasTheNextStartWipeAgain)
{
	firstBootFactory();
	ASSERT_NO_FATAL_FAILURE(setUserBrightness());
	writeDeviceFile(kVersionPath, kStamp7);
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	setDebugSwitch(4, false);
	// The merged style and the stamp's proving rewrite are renamed into place first.
	sim::failFileCall(sim::FileCall::Rename, sim::FileFault::IoError, 2);
	start(imageModule()).uinit();
	sim::clearFileFaults();
	EXPECT_EQ(filesWithUserBrightness(), 0); // the wipe ran
	// Without this message the rewrite that proves the stamp writable must have passed, so the
	// fault hit the later write, after the files were gone.
	EXPECT_EQ(errorLog().find("cannot be written: the parameter files are kept"),
		  std::string::npos);
	EXPECT_EQ(versionBytes(), kStamp7);
	EXPECT_NE(errorLog().find("SNS_SUCCESS == setVersion(m_nVersion)"), std::string::npos)
		<< errorLog();

	// With the old log removed, the warning found below can only come from the second start, which
	// read version 7 again.
	removeDeviceFile("/mnt/mtd/log/SensorError.log");
	start(imageModule());
	EXPECT_NE(errorLog().find("check the sensor version,   local(7)"), std::string::npos);
	EXPECT_EQ(versionBytes(), kStamp8);
}
// The table below stores only a pointer into this string, so it must live as long as the tests
// run.
const std::string kFilesLeft = "version stamp(" + std::string(kVersionPath)
	+ ") takes version 8 with parameter files left: they keep their values\n";

// "cutBeforeTheWipeWithoutStamp" ends with four zero bytes: the proving write has created a stamp,
// but one that says 0 and not 8, so the next start still wipes. "removalFails" keeps all four
// files and takes version 8 all the same; otherwise each later start would try to remove values
// saved since.
INSTANTIATE_TEST_SUITE_P(
	Faults, UpgradeWipeTest,
	::testing::Values(
		UpgradeCase{ "upgrade", kStamp7, false, sim::FileCall::Remove,
			     sim::FileFault::IoError, 0, 0, kStamp8,
			     "check the sensor version,   local(7) --> libsensordll.so(8)" },
		// Files that stay keep their values; later starts keep what is saved since.
		UpgradeCase{ "removalFails", kStamp7, true, sim::FileCall::Remove,
			     sim::FileFault::IoError, 0, 4, kStamp8, kFilesLeft.c_str() },
		// One file goes, the others stay: a partly bad flash.
		UpgradeCase{ "removalFailsAfterOne", kStamp7, true, sim::FileCall::Remove,
			     sim::FileFault::IoError, 1, 3, kStamp8,
			     "version check: /mnt/mtd/code/config_file/sensor" },
		// Cut after the stamp is proven writable, before the first file goes.
		UpgradeCase{ "cutBeforeTheWipe", kStamp7, true, sim::FileCall::Remove,
			     sim::FileFault::PowerCut, 0, 4, kStamp7, nullptr },
		UpgradeCase{ "cutBeforeTheWipeWithoutStamp", "", true, sim::FileCall::Remove,
			     sim::FileFault::PowerCut, 0, 4, std::string(4, '\0'), nullptr },
		// A cut stamp is no version, though its bytes begin like this one's.
		UpgradeCase{ "stampCut", std::string("\x08\0\0", 3), false, sim::FileCall::Remove,
			     sim::FileFault::IoError, 0, 0, kStamp8, nullptr },
		UpgradeCase{ "stampUnwritable", kStamp7, true, sim::FileCall::Rename,
			     sim::FileFault::IoError, 0, 4, kStamp7,
			     "cannot be written: the parameter files are kept\n" }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(InitTest, TracesOfInitsStepsAreHeadedForInit)
{
	setDebugSwitch(6, false);
	const std::string out = stdoutOf([&] { start(imageModule()); });
	// Each trace carries a header naming a function. These three steps must all name init.
	// local(0) is what a device without a stamp reports.
	for (const char *message :
	     { "check the sensor version,   local(0) --> libsensordll.so(8)",
	       "m_nKeyCmdNum(150), m_nKeyValNum(", "ISensorController::initSensor  success\n" })
		EXPECT_EQ(headerFunction(out, message), "init") << message;
}

struct FileCase {
	const char *name;
	/// Records of scheme 1 written to its file (kAll: every one).
	size_t records;
	/// Stray bytes after them.
	size_t tail;
};

// The largest size_t. The test takes the smaller of this and the real record count, so it means
// every record whatever the style's length.
constexpr size_t kAll = ~size_t(0);

std::string bytesOf(const std::vector<KeyVal> &records, size_t count)
{
	// A scheme file is the records' plain memory, one after the other without a header. count must
	// not exceed records.size(), or the string would read past the vector.
	return std::string(reinterpret_cast<const char *>(records.data()), count * sizeof(KeyVal));
}

/// Scheme 1's records with every value changed, so loaded entries show.
std::vector<KeyVal> marked(std::vector<KeyVal> records)
{
	// With 1000 added, the factory's brightness of 50 becomes 1050, so a value taken from the file
	// cannot be mistaken for a factory one.
	for (KeyVal &r : records)
		r.value += 1000;
	return records;
}

class SchemeFileTest : public InitTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(SchemeFileTest, ArrayHoldsTheFileOverTheFactorySet)
{
	const FileCase &param = GetParam();
	const std::vector<KeyVal> factory = firstBootFactory();
	const std::vector<KeyVal> records = marked(readSchemeFile(schemePath(1)));
	const size_t written = std::min(param.records, records.size());
	// The stray bytes follow the records directly. In the "long" row they lie behind a complete
	// set and must not change any entry.
	writeDeviceFile(schemePath(1), bytesOf(records, written) + std::string(param.tail, '\x5a'));

	ISensorController &c = start(imageModule());

	const std::vector<KeyVal> scheme1 = Access::scheme(c, 1);
	ASSERT_EQ(scheme1.size(), factory.size());
	// Entry 0, the scheme mode, is spread from scheme 0 by init's first switch.
	for (size_t i = 1; i < scheme1.size(); ++i) {
		// Entries the file reaches come from it, the rest from the factory set. With 20 records
		// written, entries 1 to 19 show the file and entry 20 onwards the factory.
		const KeyVal &want = i < written ? records[i] : factory[i];
		EXPECT_EQ(scheme1[i].key, want.key) << i;
		EXPECT_EQ(scheme1[i].value, want.value) << i;
	}
	// The other schemes are untouched by scheme 1's file.
	EXPECT_EQ(valueOf(Access::scheme(c, 2), KEY_BRIGHTNESS), 50);
}

INSTANTIATE_TEST_SUITE_P(Files, SchemeFileTest,
			 ::testing::Values(FileCase{ "empty", 0, 0 }, FileCase{ "short", 20, 0 },
					   FileCase{ "whole", kAll, 0 },
					   FileCase{ "long", kAll, 40 }),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(InitTest, ShortFileLoadsItsRecordsDropsThePartialOneAndLeavesTheRestFactory)
{
	const std::vector<KeyVal> factory = firstBootFactory();
	const std::vector<KeyVal> records = marked(readSchemeFile(schemePath(1)));
	// Half the set leaves enough missing entries for the message to list eight and count the
	// others.
	const size_t half = records.size() / 2;
	// Half the records and three stray bytes of garbage.
	writeDeviceFile(schemePath(1), bytesOf(records, half) + "\x01\x02\x03");
	setDebugSwitch(4, false);

	ISensorController &c = start(imageModule());

	const std::vector<KeyVal> scheme1 = Access::scheme(c, 1);
	for (size_t i = 1; i < half; ++i)
		EXPECT_EQ(scheme1[i].value, records[i].value) << i;
	for (size_t i = half; i < scheme1.size(); ++i) {
		EXPECT_EQ(scheme1[i].key, factory[i].key) << i;
		EXPECT_EQ(scheme1[i].value, factory[i].value) << i;
	}
	// The first eight entries the file lacks are named, the rest counted.
	std::string missingKeys;
	for (size_t i = half; i < half + 8; ++i)
		missingKeys += (i > half ? ", " : "") + std::to_string(factory[i].key);
	// The subtraction is unsigned, so at least eight entries must be missing; for half of the set
	// that means 15 entries or more in the style.
	missingKeys += " and " + std::to_string(factory.size() - half - 8) + " more";
	// The whole line is compared, so the counts must add up: loaded plus missing gives the factory
	// size, and the three stray bytes appear as a partial record, not as an unknown key.
	EXPECT_NE(errorLog().find("scheme file(" + schemePath(1) + "): " + std::to_string(half)
				  + " of " + std::to_string(factory.size()) + " entries loaded, "
				  + std::to_string(factory.size() - half)
				  + " missing; dropped 0 records of unknown keys, 0 of repeated "
				    "keys, 3 bytes of a partial record, 0 bytes beyond 65536; the "
				    "missing keep their values: "
				  + missingKeys + "\n"),
		  std::string::npos);
}

TEST_F(InitTest, GarbageSchemeFilesLeaveAWorkingController)
{
	const std::vector<KeyVal> factory = firstBootFactory();
	// The noise has exactly the length of a good file, so its size gives no hint and the records
	// themselves have to be refused.
	const size_t bytes = factory.size() * sizeof(KeyVal);
	std::string noise(bytes, '\0');
	// The cast keeps the low byte, giving 11, 48, 85 and so on: varied, yet the same in each run.
	for (size_t i = 0; i < bytes; ++i)
		noise[i] = static_cast<char>(i * 37 + 11);
	for (int s = 0; s < 4; ++s)
		writeDeviceFile(schemePath(s), noise);

	ISensorController &c = start(imageModule());

	EXPECT_EQ(Access::flags(c), u32(inited_flag));
	EXPECT_TRUE(Access::threadRunning(c));
	// Scheme 4 is the factory set. Ending on 0 means that the steps below start from the first
	// user scheme.
	for (int s : { 1, 4, 0 })
		EXPECT_TRUE(c.setParamScheme(s)) << s;
	std::string all;
	c.getAllParameters(all);
	c.resetToLastParameters();
	runThreadPass();
	// The reset must also put the files right: scheme 0 is back at full length with the factory's
	// brightness.
	EXPECT_TRUE(c.resetParameters());
	EXPECT_EQ(readSchemeFile(schemePath(0)).size(), factory.size());
	EXPECT_EQ(valueOf(Access::scheme(c, 0), KEY_BRIGHTNESS), 50);
}

TEST_F(InitTest, ARepeatedStyleIdKeepsItsFirstControlAndTheSavedValue)
{
	// The end of the brightness control as the sample style writes it. The new control goes
	// directly behind it, so the original with its value 50 comes first.
	const std::string brightness = "label=\"Brightness\" min=\"0\" max=\"100\" step=\"1\"/>";
	replaceInDeviceFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", brightness,
			    brightness + "<control id=\"34\" value=\"80\" type=\"slider\"/>");
	setDebugSwitch(4, false);
	ISensorController &c = start(imageModule());
	const std::vector<KeyVal> factory = Access::scheme(c, Access::schemeSum(c));
	EXPECT_EQ(std::count_if(factory.begin(), factory.end(),
				[](const KeyVal &e) { return e.key == KEY_BRIGHTNESS; }),
		  1);
	EXPECT_EQ(valueOf(factory, KEY_BRIGHTNESS), 50);
	EXPECT_NE(errorLog().find("style control id(34) repeats, its first value is kept\n"),
		  std::string::npos);

	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 70, true), 0);
	ASSERT_EQ(c.flush(), 0);
	sim::clearJournal();
	start(imageModule());
	// After the restart, the last command sent must carry the saved 70. Neither the repeated
	// control's 80 nor the factory's 50 may win.
	const std::vector<std::string> sets = setsOf(KEY_BRIGHTNESS);
	ASSERT_FALSE(sets.empty());
	EXPECT_EQ(sets.back(), "ia ch=0 cmd=34 opt=0 val=70");
	EXPECT_EQ(cached(0, KEY_BRIGHTNESS), 70u);
}

TEST_F(InitTest, StyleIdsThatAreNotWholeNumbersSendNothing)
{
	const std::string brightness = "label=\"Brightness\" min=\"0\" max=\"100\" step=\"1\"/>";
	replaceInDeviceFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", brightness,
			    brightness + "<control id=\"abc\" value=\"3\"/>"
				    + "<control id=\"99999999999\" value=\"4\"/>");
	ISensorController &c = start(imageModule());
	// The keys a careless conversion would make of these ids: 0 from "abc", and 1215752191 from
	// 99999999999, which is what remains after taking away 23 times 4294967296. valueOf answers -1
	// for a key that is not there.
	for (u32 key : { 0u, 1215752191u }) {
		EXPECT_EQ(valueOf(Access::scheme(c, 0), key), -1) << key;
		EXPECT_TRUE(setsOf(static_cast<int>(key)).empty()) << key;
	}
	EXPECT_NE(errorLog().find("style control id(abc) value(3): not a whole 32-bit number"),
		  std::string::npos);
}

TEST_F(InitTest, StyleOfMoreControlsThanTheRoomIsCutToTheRoom)
{
	std::string extra;
	// Twice the capacity, under ids from 9100 on, overflows the table whatever number of controls
	// the sample style already has.
	for (u32 i = 0; i < 2 * kKeyCmdCapacity; ++i)
		extra += "<control id=\"" + std::to_string(9100 + i) + "\" value=\"7\"/>";
	const std::string brightness = "label=\"Brightness\" min=\"0\" max=\"100\" step=\"1\"/>";
	replaceInDeviceFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", brightness,
			    brightness + extra);
	setDebugSwitch(4, false);
	ISensorController &c = start(imageModule());
	ASSERT_EQ(Access::keyValSum(c), kKeyCmdCapacity);
	// The bound is inclusive because the factory set at index schemeSum must be cut to the same
	// length as the user schemes.
	for (u32 s = 0; s <= Access::schemeSum(c); ++s)
		EXPECT_EQ(Access::scheme(c, s).size(), kKeyCmdCapacity) << s;
	EXPECT_EQ(readSchemeFile(schemePath(0)).size(), kKeyCmdCapacity);
	// Brightness stands before the added controls, so it survives the cut and can still be set and
	// saved.
	EXPECT_EQ(c.setParameter(KEY_BRIGHTNESS, 70, true), 0);
	EXPECT_EQ(c.flush(), 0);
}

struct UnusableStyleCase {
	const char *name;
	const char *style; ///< nullptr: no style file
};

void PrintTo(const UnusableStyleCase &c, std::ostream *os)
{
	*os << c.name;
}

class UnusableStyleTest : public InitTest, public ::testing::WithParamInterface<UnusableStyleCase>
{
};

// With no entries there is nothing to set or save. Both calls must say so with their own code
// instead of success, and no command may reach the camera.
TEST_P(UnusableStyleTest, SetAndFlushAnswerThatThereAreNoParameters)
{
	const char *stylePath = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
	if (GetParam().style)
		writeDeviceFile(stylePath, GetParam().style);
	else
		removeDeviceFile(stylePath);
	ISensorController &c = start(imageModule());
	// A missing file, a text that is no XML and a style without controls all have to end in the
	// same state: started, but with zero entries.
	ASSERT_EQ(Access::keyValSum(c), 0u);
	sim::clearJournal();

	EXPECT_EQ(c.setParameters("(34,60)", true), SNS_NO_PARAMETERS);
	EXPECT_EQ(c.flush(), SNS_NO_PARAMETERS);
	EXPECT_TRUE(setsOf(KEY_BRIGHTNESS).empty());
}

INSTANTIATE_TEST_SUITE_P(Unusable, UnusableStyleTest,
			 ::testing::Values(UnusableStyleCase{ "missing", nullptr },
					   UnusableStyleCase{ "notXml", "garbage" },
					   UnusableStyleCase{ "noControls",
							      "<style><tab key=\"a\"/></style>" }),
			 [](const auto &info) { return std::string(info.param.name); });

struct SchemeSumCase {
	const char *detail;
	u32 schemes;
};

class SchemeSumTest : public InitTest, public ::testing::WithParamInterface<SchemeSumCase>
{
};

TEST_P(SchemeSumTest, OneFilePerUserSchemeAndTheFactorySetSelectable)
{
	const SchemeSumCase &param = GetParam();
	ISensorController &c = start(moduleWith(param.detail));

	ASSERT_EQ(Access::schemeSum(c), param.schemes);
	for (u32 s = 0; s < param.schemes; ++s)
		EXPECT_TRUE(deviceFileExists(schemePath(static_cast<int>(s)))) << s;
	// The index behind the last user scheme is the factory set, which can be selected but has no
	// file. With max_scheme=0 that is index 0, so no scheme file exists at all.
	EXPECT_FALSE(deviceFileExists(schemePath(static_cast<int>(param.schemes))));
	EXPECT_TRUE(Access::threadRunning(c));

	EXPECT_TRUE(c.setParamScheme(static_cast<int>(param.schemes)));
	int scheme = -1;
	c.getParamScheme(scheme);
	EXPECT_EQ(scheme, static_cast<int>(param.schemes));
	// Saving while the factory set is selected succeeds, but must not create a file for it.
	EXPECT_EQ(c.flush(), 0);
	EXPECT_FALSE(deviceFileExists(schemePath(static_cast<int>(param.schemes))));
}

INSTANTIATE_TEST_SUITE_P(Sums, SchemeSumTest,
			 ::testing::Values(SchemeSumCase{ "(max_scheme=0)", 0 },
					   SchemeSumCase{ "(max_scheme=1)", 1 },
					   SchemeSumCase{ "(max_scheme=16)", 16 }));

TEST_F(InitTest, AbsurdSchemeCountIsReportedAndBounded)
{
	ISensorController &c = start(moduleWith("(max_scheme=99999999)"));
	// 99999999 is cut to 64, so the scheme files run from 0 to 63.
	EXPECT_EQ(Access::schemeSum(c), 64u);
	EXPECT_NE(errorLog().find("m_stSysConf.nSchemeSum <= 64"), std::string::npos);
	EXPECT_TRUE(deviceFileExists(schemePath(63)));
}

TEST_F(InitTest, LprFirstBootWritesNightDefaultsIntoSchemeOne)
{
	useImage("lpr");
	ISensorController &c = start(imageModule());
	ASSERT_TRUE(Access::lprDevice(c));

	const std::vector<KeyVal> factory = Access::scheme(c, Access::schemeSum(c));
	const std::vector<KeyVal> night = readSchemeFile(schemePath(1));
	ASSERT_EQ(night.size(), factory.size());
	// Key and value of the entries in which scheme 1 differs from the factory set on this device.
	const std::vector<std::pair<u32, long>> defaults
		= { { 144, 0 }, { 49, 18 }, { 96, 1 }, { 161, 2 }, { 163, 40 } };
	// The expected value starts as the factory's and is replaced if the key is in the list: key 49
	// must hold 18, while a key not listed must be unchanged.
	for (size_t i = 0; i < night.size(); ++i) {
		long want = factory[i].value;
		for (const auto &[key, value] : defaults)
			if (key == factory[i].key)
				want = value;
		EXPECT_EQ(static_cast<long>(night[i].value), want) << night[i].key;
	}
	const std::vector<KeyVal> loaded = Access::scheme(c, 1);
	EXPECT_EQ(0, std::memcmp(night.data(), loaded.data(), night.size() * sizeof(KeyVal)));
	// The night values belong to scheme 1 alone; the other files equal the factory set byte for
	// byte.
	for (int s : { 0, 2, 3 }) {
		const std::vector<KeyVal> file = readSchemeFile(schemePath(s));
		EXPECT_EQ(0, std::memcmp(file.data(), factory.data(), file.size() * sizeof(KeyVal)))
			<< s;
	}
}

// The night defaults are scheme 1's values whether or not its file could be written.
TEST_F(InitTest, LprNightDefaultsHoldWhenSchemeOneCannotBeWritten)
{
	useImage("lpr");
	// Armed before the first start, so the scheme files cannot be created and the values checked
	// below can come only from memory.
	sim::failFileCall(sim::FileCall::Open, sim::FileFault::ReadOnly);
	ISensorController &c = start(imageModule());
	sim::clearFileFaults();
	ASSERT_TRUE(Access::lprDevice(c));
	ASSERT_FALSE(deviceFileExists(schemePath(1)));
	const std::vector<KeyVal> night = Access::scheme(c, 1);
	for (const auto &[key, value] :
	     { std::pair<u32, long>{ 144, 0 }, { 49, 18 }, { 96, 1 }, { 161, 2 }, { 163, 40 } })
		EXPECT_EQ(valueOf(night, key), value) << key;
}

TEST_F(InitTest, InfraredVariantIsNoLprDevice)
{
	useImage("lpr");
	ISensorController &c = start(moduleWith("(isInfrared=0)"));
	EXPECT_FALSE(Access::lprDevice(c));
}

TEST_F(InitTest, DoubleSensorDeviceUsesThermalFilesOnAnyChannel)
{
	useImage("thermal");
	// On the other images channel 1 uses the plain names. Here the device decides, not the
	// channel.
	ISensorController &c = start(imageModule(1), 1);
	const u32 schemes = Access::schemeSum(c);
	ASSERT_GT(schemes, 0u);
	for (u32 s = 0; s < schemes; ++s) {
		EXPECT_TRUE(deviceFileExists(schemePath(static_cast<int>(s), true))) << s;
		EXPECT_FALSE(deviceFileExists(schemePath(static_cast<int>(s)))) << s;
	}
	// Saving and reverting use the same names.
	const std::string saved = readDeviceFile(schemePath(0, true));
	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 61, true), 0);
	EXPECT_EQ(c.flush(), 0);
	EXPECT_NE(readDeviceFile(schemePath(0, true)), saved);
	EXPECT_FALSE(deviceFileExists(schemePath(0)));
	// 61 is saved and 62 is only set. Going back must read the thermal file and find 61.
	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 62, true), 0);
	EXPECT_TRUE(c.resetToLastParameters());
	EXPECT_EQ(valueOf(Access::scheme(c, 0), KEY_BRIGHTNESS), 61);
}

struct StreamCase {
	const char *name;
	const char *image;
	std::vector<AVStreamParam> streams;
	bool wdr;
	bool beaway;
};

class StreamCheckTest : public InitTest, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(StreamCheckTest, StreamsDecideTheOptionalControls)
{
	const StreamCase &param = GetParam();
	useImage(param.image);
	sim::videoStream().setStreams(param.streams);
	// This flag is kept outside the controller and may hold what an earlier start left. Starting
	// from false proves that a true comes from this init.
	setshowBeawayFalg(false);
	ISensorController &c = start(imageModule());
	EXPECT_EQ(Access::showWdr(c), param.wdr);
	EXPECT_EQ(getshowBeawayFalg(), param.beaway);
}

// WDR is withdrawn as soon as one stream runs at 50 or 60, whichever place it has in the list. The
// MJPEG stream counts as small at 240 but not at 256, and on the dome image the 240 one changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
	Streams, StreamCheckTest,
	::testing::Values(
		StreamCase{ "plain", "ipc", { { 25, 0, 1080 }, { 25, 0, 576 } }, true, true },
		StreamCase{ "fps60", "ipc", { { 25, 0, 1080 }, { 60, 0, 720 } }, false, true },
		StreamCase{ "fps50", "ipc", { { 50, 0, 1080 }, { 25, 0, 576 } }, false, true },
		StreamCase{ "smallMjpeg", "ipc", { { 25, 1, 240 }, { 25, 0, 1080 } }, true, false },
		StreamCase{ "height256", "ipc", { { 25, 1, 256 } }, true, true },
		StreamCase{ "otherBoard", "dome", { { 25, 1, 240 } }, true, true }),
	[](const auto &info) { return std::string(info.param.name); });

struct WithdrawnCase {
	const char *name;
	u32 key;
	AVStreamParam stream;
};

class WithdrawnControlTest : public InitTest, public ::testing::WithParamInterface<WithdrawnCase>
{
};

// A value saved while the streams allowed its control is not applied by a start
// whose streams withdraw it: the camera would run what no Set can turn off.
TEST_P(WithdrawnControlTest, IsNotAppliedAtStart)
{
	const WithdrawnCase &param = GetParam();
	ISensorController &c = start(imageModule());
	// The control has to be offered before its value can be set and saved, so the flag is forced
	// on for this first run.
	c.setShowBeawayFalg(true);
	ASSERT_EQ(c.setParameter(static_cast<int>(param.key), 1, true), 0);
	ASSERT_EQ(c.flush(), 0);
	c.uinit();
	sim::ispSetValue(0, static_cast<int>(param.key), 0); // the camera starts afresh
	sim::videoStream().setStreams({ param.stream });
	sim::clearJournal();

	start(imageModule());
	EXPECT_TRUE(setsOf(static_cast<int>(param.key)).empty());
	// The blank at the end makes the code match as a whole number, not as the start of a longer
	// one.
	const std::string notice = "video ch=1 code=" + std::to_string(param.key) + " ";
	for (const std::string &line : sim::journal())
		EXPECT_EQ(line.find(notice), std::string::npos) << line;
	// Setting the withdrawn control to 0 must still answer success, and the camera's value must
	// stay at 0.
	EXPECT_EQ(ctrl->setParameter(static_cast<int>(param.key), 0, true), 0);
	EXPECT_EQ(sim::ispValue(0, static_cast<int>(param.key)), 0);
}

INSTANTIATE_TEST_SUITE_P(
	Controls, WithdrawnControlTest,
	::testing::Values(WithdrawnCase{ "wdrAt60fps", KEY_WDR_MODE, { 60, 0, 1080 } },
			  WithdrawnCase{ "beawayBySmallMjpeg", KEY_BEAWAY, { 25, 1, 240 } }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(InitTest, WithoutStreamModuleBothControlsAreOffered)
{
	makeController();
	ctrl->setVideoStreamModule(nullptr);
	// Both flags start as false, so the true found after init was set by it. Without a stream
	// module there is no stream that could withdraw a control.
	Access::setShowWdr(*ctrl, false);
	setshowBeawayFalg(false);
	ASSERT_TRUE(ctrl->init(imageModule()));
	EXPECT_TRUE(Access::showWdr(*ctrl));
	EXPECT_TRUE(getshowBeawayFalg());
}

TEST_F(InitTest, UinitReleasesEverythingAndRepeatsHarmlessly)
{
	makeController();
	ctrl->uinit(); // before init: nothing to tear down
	EXPECT_EQ(Access::flags(*ctrl), 0u);

	start(imageModule());
	// uinit has to bring back the state after construction: no flags, no entries, scheme -1 and
	// mode 1. A new init relies on that.
	ctrl->uinit();
	EXPECT_TRUE(Access::released(*ctrl));
	EXPECT_FALSE(Access::threadRunning(*ctrl));
	EXPECT_EQ(Access::flags(*ctrl), 0u);
	EXPECT_EQ(Access::keyValSum(*ctrl), 0u);
	int value = -1;
	ctrl->getParamScheme(value);
	EXPECT_EQ(value, -1);
	ctrl->getParamMode(value);
	EXPECT_EQ(value, 1);

	// Host code may call uinit twice; the second call finds the flag already cleared.
	ctrl->uinit();
	EXPECT_EQ(Access::flags(*ctrl), 0u);
}

// Without uinit, the destructor stops the thread and hands back what init took
// beyond the members' own storage, the style text of over 13 KB above all: no wait
// is left blocked and the heap stays put over the rounds. The journal is off (its
// lines stay in memory); after two rounds that warm up what the platform keeps for
// reuse, a few hundred bytes of its bookkeeping still come and go per round.
TEST_F(InitTest, DestroyingAnInitialisedControllerTearsItDown)
{
	constexpr int kRounds = 4;
	// Four rounds that each left the style text behind would add over 52 KB, so 4096 bytes hide no
	// such leak and still leave room for the platform's own bookkeeping.
	constexpr size_t kNoise = 4096;
	sim::setJournalMode(sim::JournalMode::Off);
	for (int warmUp = 0; warmUp < 2; ++warmUp) {
		start(imageModule());
		ctrl.reset();
	}
	const size_t before = heapInUse();
	for (int round = 0; round < kRounds; ++round) {
		start(imageModule());
		// The one blocked wait is the parked scheme thread. It must be gone when the destructor
		// returns, or the thread would go on using a destroyed controller.
		ASSERT_EQ(sim::blockedWaits(), 1u) << round;
		ctrl.reset();
		ASSERT_EQ(sim::blockedWaits(), 0u) << round;
	}
	EXPECT_LT(heapInUse(), before + kNoise);
	// The journal setting is not part of the controller, so it is put back by hand before the last
	// start.
	sim::setJournalMode(sim::JournalMode::File);
	ISensorController &c = start(imageModule());
	EXPECT_EQ(Access::flags(c), u32(inited_flag));
}

TEST_F(InitTest, SchemeSwitchWithoutSchemesAnswersFalse)
{
	ISensorController &c = makeController();
	EXPECT_FALSE(c.setParamScheme(0)) << "before init";
	start(imageModule()).uinit();
	sim::clearJournal();
	// The selected index makes no difference: without arrays, a user scheme and the factory index
	// 4 are both refused before any command is sent.
	for (int scheme : { 0, 1, 4 })
		EXPECT_FALSE(ctrl->setParamScheme(scheme)) << "after uinit, scheme " << scheme;
	EXPECT_TRUE(sim::journal().empty());
	// Set to 0 so that the -1 below must have been written by the call.
	int current = 0;
	ctrl->getParamScheme(current);
	EXPECT_EQ(current, -1);
}

TEST_F(InitTest, SecondInitWithoutUinitIsRefused)
{
	ISensorController &c = start(imageModule());
	const std::vector<KeyVal> before = Access::scheme(c, 0);
	sim::clearJournal();

	// The answer is true even for a refused call. The refusal shows in the log, and the empty
	// journal proves that the running controller was not set up a second time.
	EXPECT_TRUE(c.init(imageModule()));

	EXPECT_NE(errorLog().find("0 == m_nFlags.inited_flag"), std::string::npos);
	EXPECT_TRUE(sim::journal().empty());
	EXPECT_EQ(Access::flags(c), u32(inited_flag));
	EXPECT_EQ(Access::scheme(c, 0).size(), before.size());
	EXPECT_TRUE(Access::threadRunning(c));
}

TEST_F(InitTest, FailingThreadStartIsReportedAndInitCompletes)
{
	makeController();
	ASSERT_TRUE(Access::thread(*ctrl).start()); // already running: init's start fails
	EXPECT_TRUE(ctrl->init(imageModule()));
	// The failed start is only logged; init still sets its flag, and the thread started above
	// keeps running.
	EXPECT_NE(errorLog().find("m_pSensorThread->start()"), std::string::npos);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
}

TEST_F(InitTest, RepeatedInitAndUinitCyclesStayConsistent)
{
	makeController();
	const ModuleConfigure module = imageModule();
	// One object is used again and again, so anything uinit forgets to reset would show in a later
	// cycle.
	for (int cycle = 0; cycle < 200; ++cycle) {
		ASSERT_TRUE(ctrl->init(module));
		ASSERT_EQ(Access::flags(*ctrl), u32(inited_flag)) << cycle;
		ASSERT_EQ(Access::schemeSum(*ctrl), 4u) << cycle;
		ctrl->uinit();
		ASSERT_TRUE(Access::released(*ctrl)) << cycle;
		ASSERT_FALSE(Access::threadRunning(*ctrl)) << cycle;
	}
}

// The channel names the files and the IA channel that init set up: a later
// setChannelID is refused, so no value of this channel reaches another's.
TEST_F(InitTest, ChannelChangeAfterInitIsRefused)
{
	ISensorController &c = start(imageModule(), 1);
	// The day/night pass asks the IA channel while the host calls the setter.
	ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, 2, true), 0);
	// The setter runs beside a thread pass that reads the channel, which lets ThreadSanitizer see
	// any access made without the lock.
	std::thread host([&c] { c.setChannelID(2); });
	runThreadPass();
	host.join();
	EXPECT_NE(errorLog().find("0 == m_nFlags.inited_flag"), std::string::npos);

	sim::clearJournal();
	// Command and file must both still be those of channel 1: IA channel 0 and the plain name. The
	// thermal name is the one channel 2 uses, as the end of the test shows.
	ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 61, true), 0);
	EXPECT_EQ(c.flush(), 0);
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS),
		  std::vector<std::string>{ "ia ch=0 cmd=34 opt=0 val=61" });
	EXPECT_EQ(valueOf(readSchemeFile(schemePath(0)), KEY_BRIGHTNESS), 61);
	EXPECT_FALSE(deviceFileExists(schemePath(0, true)));

	// After uinit the channel may change again.
	c.uinit();
	c.setChannelID(2);
	initAndPark(imageModule());
	EXPECT_TRUE(deviceFileExists(schemePath(0, true)));
}

// The host may hand over another stream module while the controller runs; the
// scheme thread's switch notifies whichever module it finds under the lock.
TEST_F(InitTest, StreamModuleReplacedWhileTheThreadSwitches)
{
	ISensorController &c = start(imageModule());
	ASSERT_EQ(c.setParameter(KEY_SCHEME_MODE, 2, true), 0);
	// The two schemes hold different mirror values, so the switch from 0 to 1 has a change to pass
	// on to the stream module.
	cache(0, KEY_MIRROR, 0);
	cache(1, KEY_MIRROR, 1);
	// In day/night mode the next pass sees night and selects scheme 1.
	sim::ispSetNight(0, true);
	// The controller keeps a pointer to this local object, which is destroyed at the end of the
	// test. The original module must therefore be put back before that.
	sim::SimVideoStream replacement;
	std::thread host([&c, &replacement] { c.setVideoStreamModule(&replacement); });
	runThreadPass();
	host.join();
	int scheme = -1;
	EXPECT_TRUE(c.getParamScheme(scheme));
	EXPECT_EQ(scheme, 1);

	// The unusual answer shows which module was asked: -7 can come only from the replacement, and
	// the 0 further down from the original.
	replacement.setNotifyResult(-7);
	EXPECT_EQ(c.notifyToVideo(9001, 1), -7);
	c.setVideoStreamModule(&sim::videoStream());
	EXPECT_EQ(c.notifyToVideo(9001, 1), 0);
}

} // namespace
