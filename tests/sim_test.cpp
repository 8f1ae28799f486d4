// Tests of the host simulation: device directory, file layer, shell runner,
// clock and threads, reference counts, camera.conf and the IA simulator.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/GThread.h"
#include "platform/KRFile.h"
#include "platform/KRLogger.h"
#include "platform/KorvelTime.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "platform/RefCount.h"
#include "platform/StringHandler.h"
#include "platform/ia.h"
#include "platform/sy_system.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace fs = std::filesystem;

namespace {

// An empty subclass of the shared fixture, so the tests here report under their own suite name and
// FileFaultTest can add parameters on top of the same device setup.
class SimTest : public DeviceFixture
{
};

// Reads one 32-bit value through the same ioctl the product code uses and also checks that the
// call succeeds. The check is an EXPECT because ASSERT needs a function returning void.
int iaGet(int channel, int cmd)
{
	// An unlikely start value exposes a call that reports success without writing; starting at 0
	// would let it pass as a real reading.
	int32_t value = -12345;
	EXPECT_EQ(ia_ioctrl_v2(channel, ia_cmd_e(cmd), IA_CMD_OPT_GET, &value), 0);
	return value;
}

/* Device directory */

TEST_F(SimTest, MapsDevicePathsUnderTheRootAndRefusesEscapes)
{
	// Only a whole component equal to ".." is refused, so "..hidden" maps. Such a component is
	// refused rather than resolved: "/mnt/mtd/.." would still lie under the root, yet it does not
	// map. A "." component stays in the host path as written, which the plain concatenation
	// checked below relies on.
	struct Case {
		const char *path;
		bool maps;
	} cases[] = {
		{ "/mnt/mtd/sign/Debug.sign", true },
		{ "/tmp/merge_style.xml", true },
		{ "/mnt/..hidden/x", true },
		{ "/mnt/./x", true },
		{ "/..", false },
		{ "/mnt/../../etc/passwd", false },
		{ "/mnt/mtd/..", false },
		{ "relative/path", false },
		{ "", false },
	};
	for (const Case &c : cases) {
		char out[512];
		bool mapped = sim::mapPath(c.path, out, sizeof out);
		EXPECT_EQ(mapped, c.maps) << c.path;
		if (mapped) {
			EXPECT_EQ(std::string(out), hostDir() + c.path);
		}
	}
	// The device path alone has ten characters, so eight bytes cannot hold the result. Mapping
	// must fail then, because a cut path would name some other file.
	char tiny[8];
	EXPECT_FALSE(sim::mapPath("/mnt/mtd/x", tiny, sizeof tiny));
	EXPECT_FALSE(sim::mapPath(nullptr, tiny, sizeof tiny));
}

TEST_F(SimTest, NothingMapsWithoutARoot)
{
	// An empty root switches the device directory off, and then both lookups and writing opens
	// must fail instead of falling through to the host's own paths.
	sim::setDeviceRoot("");
	char out[512];
	EXPECT_FALSE(sim::mapPath("/mnt/mtd/x", out, sizeof out));
	EXPECT_EQ(sim::hostPath("/mnt/mtd/x"), "");
	EXPECT_FALSE(KRFile::exists("/"));
	KRFile file;
	EXPECT_FALSE(file.open("/x", KRFile::modeWrite | KRFile::modeTruncate));
	// Taking "/" as the root would expose the whole host file system, so it counts as no root at
	// all and "/etc/passwd" stays unmapped.
	sim::setDeviceRoot("/");
	EXPECT_FALSE(sim::mapPath("/etc/passwd", out, sizeof out));
}

// Feeds setDeviceRoot one unusable directory of each kind and checks the message, the return value
// and the state left behind. A refusal must also drop the previous root: if the old one stayed in
// force, "/plain" would still be found.
TEST_F(SimTest, RefusesADeviceDirectoryThatCannotBeUsed)
{
	writeDeviceFile("/plain", "x");
	const std::string missing = hostDir() + "/missing";
	const std::string file = hostDir() + "/plain";
	struct Case {
		std::string dir;
		const char *reason;
	} cases[] = {
		{ missing, "does not exist" },
		{ file, "is not a directory" },
		{ "/", "names no directory" },
	};
	for (const Case &c : cases) {
		// The reason is reported only on stderr, so the output is captured around the single call
		// and has to be fetched before the next case starts.
		testing::internal::CaptureStderr();
		EXPECT_FALSE(sim::setDeviceRoot(c.dir)) << c.dir;
		const std::string said = testing::internal::GetCapturedStderr();
		EXPECT_NE(said.find("refusing the device directory \"" + c.dir + "\""),
			  std::string::npos)
			<< said;
		EXPECT_NE(said.find(c.reason), std::string::npos) << said;
		EXPECT_EQ(sim::deviceRoot(), "") << c.dir;
		EXPECT_FALSE(KRFile::exists("/plain")) << c.dir;
		// A refused directory must not be written to, not even to start the journal there.
		EXPECT_FALSE(fs::exists(c.dir + "/sim/journal")) << c.dir;
	}
	EXPECT_TRUE(sim::setDeviceRoot(hostDir()));
	EXPECT_TRUE(KRFile::exists("/plain"));
	// Switching the directory off on purpose is a success, unlike the refusals above, although
	// both end with an empty root.
	EXPECT_TRUE(sim::setDeviceRoot(""));
}

/* File layer */

TEST_F(SimTest, FileWriteNeedsAnExistingDirectory)
{
	// Opening for writing may create a file but not its parent directory, so code that saves
	// settings has to create the directory first.
	KRFile file;
	EXPECT_FALSE(file.open("/mnt/mtd/code/config_file/sensor0.cfg",
			       KRFile::modeWrite | KRFile::modeTruncate));
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_file"));
	// Calls on a file that did not open report failure instead of crashing. Read gives -1 even for
	// zero bytes, which keeps it apart from the 0 that means end of file.
	EXPECT_EQ(file.write("x", 1), -1);
	EXPECT_EQ(file.read(nullptr, 0), -1);
	EXPECT_EQ(file.getLength(), 0);
	EXPECT_FALSE(file.sync());
}

TEST_F(SimTest, FileRoundTripTruncatesAndCounts)
{
	makeDeviceDir("/mnt/mtd");
	// The 100 old bytes make truncation visible: without it the length after writing "abcd" would
	// still be 100, not 4.
	writeDeviceFile("/mnt/mtd/f", std::string(100, 'a'));
	sim::resetFileStats();
	{
		KRFile file;
		ASSERT_TRUE(file.open("/mnt/mtd/f", KRFile::modeWrite | KRFile::modeTruncate));
		EXPECT_EQ(file.write("abcd", 4), 4);
		EXPECT_EQ(file.getLength(), 4);
		EXPECT_TRUE(file.sync());
	}
	EXPECT_EQ(readDeviceFile("/mnt/mtd/f"), "abcd");
	KRFile file;
	ASSERT_TRUE(file.open("/mnt/mtd/f"));
	char buffer[8] = {};
	EXPECT_EQ(file.read(buffer, sizeof buffer), 4);
	// At the end of the file a read returns 0, not an error, and it still counts as a read.
	EXPECT_EQ(file.read(buffer, sizeof buffer), 0);
	EXPECT_TRUE(KRFile::exists("/mnt/mtd/f"));
	// Opening a directory fails but is counted, so the three opens below are the writing one, the
	// reading one and this one.
	EXPECT_FALSE(file.open("/mnt/mtd"));
	sim::FileStats stats = sim::fileStats();
	EXPECT_EQ(stats.opens, 3u);
	EXPECT_EQ(stats.reads, 2u);
	EXPECT_EQ(stats.writes, 1u);
	EXPECT_EQ(stats.exists, 1u);
	EXPECT_EQ(stats.syncs, 1u);
	EXPECT_TRUE(KRFile::rename("/mnt/mtd/f", "/mnt/mtd/g"));
	EXPECT_TRUE(KRFile::syncDirectory("/mnt/mtd"));
	EXPECT_FALSE(KRFile::syncDirectory("/mnt/none"));
	stats = sim::fileStats();
	EXPECT_EQ(stats.renames, 1u);
	// Both directory syncs count, including the failed one on "/mnt/none". The statistics are a
	// copy taken at the call, which is why they are fetched again after the rename.
	EXPECT_EQ(stats.dirSyncs, 2u);
}

TEST_F(SimTest, ExistenceTestsAnsweredWithoutLookupStayCountedUntilTheNextRoot)
{
	makeDeviceDir("/mnt/mtd");
	writeDeviceFile("/mnt/mtd/f", "x");
	writeDeviceFile("/mnt/mtd/g", "x");
	// The file does exist on the host, so the false answer below can only come from this setting.
	// It affects the named path alone, and the answer is still counted as an existence test.
	sim::answerMissingWithoutLookup("/mnt/mtd/f");
	sim::resetFileStats();
	EXPECT_FALSE(KRFile::exists("/mnt/mtd/f"));
	EXPECT_TRUE(KRFile::exists("/mnt/mtd/g"));
	EXPECT_EQ(sim::fileStats().exists, 2u);
	// An empty path ends the setting, and the real lookup finds the file again.
	sim::answerMissingWithoutLookup("");
	EXPECT_TRUE(KRFile::exists("/mnt/mtd/f"));
	sim::answerMissingWithoutLookup("/mnt/mtd/f");
	// Setting the root again, even to the same directory, also drops the setting, so it cannot
	// leak into a later run.
	sim::setDeviceRoot(hostDir());
	EXPECT_TRUE(KRFile::exists("/mnt/mtd/f"));
}

TEST_F(SimTest, ListDirectoryNamesTheEntries)
{
	writeDeviceFile("/mnt/mtd/d/a", "1");
	makeDeviceDir("/mnt/mtd/d/sub");
	// The stale entry proves that listDirectory replaces the vector's contents rather than
	// appending to them.
	std::vector<std::string> names{ "stale" };
	ASSERT_TRUE(KRFile::listDirectory("/mnt/mtd/d/", names));
	// Directory order is unspecified, so the names are sorted before comparing. They are bare
	// entry names without the directory part, and subdirectories are listed as well.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "a", "sub" }));
	EXPECT_FALSE(KRFile::listDirectory("/mnt/mtd/none", names));
	EXPECT_FALSE(KRFile::listDirectory("/mnt/mtd/d/a", names));
}

TEST_F(SimTest, RenameReplacesAndRemoveDeletes)
{
	writeDeviceFile("/tmp/a", "new");
	writeDeviceFile("/tmp/b", "old");
	EXPECT_TRUE(KRFile::rename("/tmp/a", "/tmp/b"));
	EXPECT_EQ(readDeviceFile("/tmp/b"), "new");
	EXPECT_FALSE(deviceFileExists("/tmp/a"));
	EXPECT_TRUE(KRFile::remove("/tmp/b"));
	// The file is already gone, so a second remove reports failure instead of treating a missing
	// file as done.
	EXPECT_FALSE(KRFile::remove("/tmp/b"));
	EXPECT_FALSE(KRFile::rename("/tmp/b", "/tmp/../b"));
}

// Reads the lines through the raw handle: "\r\n" and "\n" are both dropped, and a last line
// without a terminator is still returned. End of file and a null handle both give an empty string,
// so a caller cannot tell those two apart from the result.
TEST_F(SimTest, ReadOneLineDropsTerminatorsAndEndsEmpty)
{
	writeDeviceFile("/mnt/mtd/sign/lines", "6\r\n1\nlast");
	KRFile file;
	ASSERT_TRUE(file.open("/mnt/mtd/sign/lines"));
	EXPECT_EQ(KRFile::ReadOneLine(file.getFileHandle()), "6");
	EXPECT_EQ(KRFile::ReadOneLine(file.getFileHandle()), "1");
	EXPECT_EQ(KRFile::ReadOneLine(file.getFileHandle()), "last");
	EXPECT_EQ(KRFile::ReadOneLine(file.getFileHandle()), "");
	EXPECT_EQ(KRFile::ReadOneLine(nullptr), "");
}

// The death test runs its block in a child process, so the simulated crash ends only the child and
// the parent can read what reached the disk. The byte budget starts when it is set: "head" is not
// charged, three of the next six bytes get through, and the file holds "headabc". If the crash did
// not come, _Exit(0) would give the wrong exit code.
TEST_F(SimTest, CrashedWriteStoresOnlyThePrefix)
{
	makeDeviceDir("/mnt/mtd");
	EXPECT_EXIT(
		{
			KRFile file;
			file.open("/mnt/mtd/f", KRFile::modeWrite | KRFile::modeTruncate);
			file.write("head", 4);
			sim::crashAfterWriteBytes(3);
			file.write("abcdef", 6);
			std::_Exit(0);
		},
		::testing::ExitedWithCode(sim::kCrashExitCode), "");
	EXPECT_EQ(readDeviceFile("/mnt/mtd/f"), "headabc");
}

/// Writes \a bytes to \a path through the file layer; syncs when \a sync.
void writeThroughLayer(const char *path, const std::string &bytes, bool sync,
		       unsigned char mode = KRFile::modeWrite | KRFile::modeTruncate)
{
	KRFile file;
	// A failed ASSERT returns from this helper only, so the calling test carries on with its next
	// statement.
	ASSERT_TRUE(file.open(path, mode)) << path;
	ASSERT_EQ(file.write(bytes.data(), unsigned(bytes.size())), int(bytes.size()));
	if (sync) {
		ASSERT_TRUE(file.sync());
	}
}

// Three files show the three outcomes of a cut. "synced" keeps its content, "appended" goes back
// from "base+more" to the "base" that was synced, and "unsynced" ends up empty: the truncating
// open took effect at once, so neither the old nor the new text is left.
TEST_F(SimTest, PowerCutLosesWhatWasWrittenSinceTheLastSync)
{
	// The fast style forks the child from the running test, so it inherits the device root and the
	// other simulation state in memory. The threadsafe style would start the program anew and run
	// the test from its beginning.
	GTEST_FLAG_SET(death_test_style, "fast");
	writeDeviceFile("/mnt/mtd/unsynced", "old content");
	writeDeviceFile("/mnt/mtd/appended", "");
	makeDeviceDir("/mnt/mtd");
	EXPECT_EXIT(
		{
			writeThroughLayer("/mnt/mtd/synced", "kept", true);
			writeThroughLayer("/mnt/mtd/unsynced", "new", false);
			writeThroughLayer("/mnt/mtd/appended", "base", true);
			writeThroughLayer("/mnt/mtd/appended", "+more", false, KRFile::modeAppend);
			sim::powerCut();
		},
		testing::ExitedWithCode(sim::kCrashExitCode), "");
	EXPECT_EQ(readDeviceFile("/mnt/mtd/synced"), "kept");
	EXPECT_EQ(readDeviceFile("/mnt/mtd/unsynced"), "") << "a truncating open reaches the flash";
	EXPECT_EQ(readDeviceFile("/mnt/mtd/appended"), "base");
}

// In "/mnt/a" the directory is not synced, so the cut undoes both renames: "target" has its old
// content, "temp" is back, and "fresh", which had no earlier version, is gone again. In "/mnt/b"
// the directory sync makes the rename last. That sync is given a trailing slash, which must still
// match the directory of the renamed file.
TEST_F(SimTest, PowerCutUndoesRenamesWhoseDirectoryWasNotSynced)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	writeDeviceFile("/mnt/a/target", "old");
	writeDeviceFile("/mnt/b/target", "old");
	EXPECT_EXIT(
		{
			writeThroughLayer("/mnt/a/temp", "new", true);
			KRFile::rename("/mnt/a/temp", "/mnt/a/target");
			writeThroughLayer("/mnt/a/fresh.tmp", "fresh", true);
			KRFile::rename("/mnt/a/fresh.tmp", "/mnt/a/fresh");
			writeThroughLayer("/mnt/b/temp", "new", true);
			KRFile::rename("/mnt/b/temp", "/mnt/b/target");
			KRFile::syncDirectory("/mnt/b/");
			sim::powerCut();
		},
		testing::ExitedWithCode(sim::kCrashExitCode), "");
	EXPECT_EQ(readDeviceFile("/mnt/a/target"), "old");
	EXPECT_EQ(readDeviceFile("/mnt/a/temp"), "new");
	EXPECT_FALSE(deviceFileExists("/mnt/a/fresh"));
	EXPECT_EQ(readDeviceFile("/mnt/a/fresh.tmp"), "fresh");
	EXPECT_EQ(readDeviceFile("/mnt/b/target"), "new");
	EXPECT_FALSE(deviceFileExists("/mnt/b/temp"));
}

// The opposite omission: the directory is synced but the file is not. The new name survives and
// its content does not, so even the old text is lost. A replacement survives a cut when the file
// is synced before the rename and the directory after it.
TEST_F(SimTest, RenamedUnsyncedFileIsEmptyAfterACut)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	writeDeviceFile("/mnt/a/target", "old");
	EXPECT_EXIT(
		{
			writeThroughLayer("/mnt/a/temp", "new", false);
			KRFile::rename("/mnt/a/temp", "/mnt/a/target");
			KRFile::syncDirectory("/mnt/a");
			sim::powerCut();
		},
		testing::ExitedWithCode(sim::kCrashExitCode), "");
	EXPECT_EQ(readDeviceFile("/mnt/a/target"), "");
}

// One row of the fault table: the call to hit, the fault to arm and the errno the failing call
// must leave.
struct FileFaultCase {
	const char *name;
	sim::FileCall call;
	sim::FileFault fault;
	int error;
};

class FileFaultTest : public SimTest, public testing::WithParamInterface<FileFaultCase>
{
protected:
	/// One call of the faulted kind on a fresh file; false when it failed.
	static bool callOnce(sim::FileCall call, int n)
	{
		// Each number gets a path of its own, so a file left behind by one call cannot influence
		// the next.
		const std::string path = "/mnt/mtd/f" + std::to_string(n);
		const std::string moved = path + ".moved";
		KRFile file;
		const bool opened
			= file.open(path.c_str(), KRFile::modeWrite | KRFile::modeTruncate);
		// The steps run in the order open, write, sync, close, and return as soon as the kind
		// under test has been made. The results of earlier steps are not passed on, since only the
		// chosen kind is armed.
		if (call == sim::FileCall::Open)
			return opened;
		const bool wrote = file.write("abcd", 4) == 4;
		if (call == sim::FileCall::Write)
			return wrote;
		const bool synced = file.sync();
		if (call == sim::FileCall::Sync)
			return synced;
		// The file is closed first, so rename, directory sync and remove work on a finished file.
		file.close();
		if (call == sim::FileCall::Rename)
			return KRFile::rename(path.c_str(), moved.c_str());
		if (call == sim::FileCall::SyncDir)
			return KRFile::syncDirectory("/mnt/mtd");
		return KRFile::remove(path.c_str());
	}
};

// Runs once for each table row. The fault is armed to let one call pass, so call 0 succeeds, calls
// 1 and 2 fail because the fault stays armed, and call 3 succeeds once it is cleared.
TEST_P(FileFaultTest, HitsTheChosenCallAndTheFollowingOnesUntilCleared)
{
	const FileFaultCase &c = GetParam();
	// This file is read back later, and its directory is also the one callOnce creates its files
	// in.
	writeDeviceFile("/mnt/mtd/r", "x");
	sim::failFileCall(c.call, c.fault, 1);
	EXPECT_TRUE(callOnce(c.call, 0)) << "the skipped call passes";
	// Cleared first, so a value left by an earlier call cannot pass for the one the fault should
	// set.
	errno = 0;
	EXPECT_FALSE(callOnce(c.call, 1));
	EXPECT_EQ(errno, c.error);
	EXPECT_FALSE(callOnce(c.call, 2));
	// The open of "f2" was not faulted, so the file exists; it must be empty, with no partial
	// "abcd" in it.
	if (c.call == sim::FileCall::Write) {
		EXPECT_EQ(readDeviceFile("/mnt/mtd/f2"), "") << "a failed write stores nothing";
	}
	// The file is opened in the default reading mode, so this must succeed even in the rows where
	// Open itself is the faulted call.
	KRFile reader;
	EXPECT_TRUE(reader.open("/mnt/mtd/r")) << "reading is never hit";
	sim::clearFileFaults();
	EXPECT_TRUE(callOnce(c.call, 3));
}

// A new row needs a call kind that callOnce handles by name, because any other kind ends in its
// remove step.
const FileFaultCase kFileFaultCases[] = {
	{ "ReadOnlyAtOpen", sim::FileCall::Open, sim::FileFault::ReadOnly, EROFS },
	{ "NoSpaceAtOpen", sim::FileCall::Open, sim::FileFault::NoSpace, ENOSPC },
	{ "NoSpaceAtWrite", sim::FileCall::Write, sim::FileFault::NoSpace, ENOSPC },
	{ "NoSpaceAtSync", sim::FileCall::Sync, sim::FileFault::NoSpace, ENOSPC },
	{ "IoErrorAtRename", sim::FileCall::Rename, sim::FileFault::IoError, EIO },
	{ "IoErrorAtDirectorySync", sim::FileCall::SyncDir, sim::FileFault::IoError, EIO },
	{ "ReadOnlyAtRemove", sim::FileCall::Remove, sim::FileFault::ReadOnly, EROFS },
};

// The row's name becomes the last part of the test name, so names must be unique and use only
// characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, testing::ValuesIn(kFileFaultCases),
			 [](const auto &info) { return std::string(info.param.name); });

// Armed without a skip count, the fault hits the first rename. The process ends before the rename
// happens, so the target keeps its old text and the synced temporary file stays. An exit code of 0
// would mean that the fault did not fire.
TEST_F(SimTest, PowerCutFaultEndsTheProcessBeforeTheCall)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	writeDeviceFile("/mnt/a/target", "old");
	EXPECT_EXIT(
		{
			writeThroughLayer("/mnt/a/temp", "new", true);
			sim::failFileCall(sim::FileCall::Rename, sim::FileFault::PowerCut);
			KRFile::rename("/mnt/a/temp", "/mnt/a/target");
			std::_Exit(0);
		},
		testing::ExitedWithCode(sim::kCrashExitCode), "");
	EXPECT_EQ(readDeviceFile("/mnt/a/target"), "old");
	EXPECT_EQ(readDeviceFile("/mnt/a/temp"), "new");
}

TEST_F(SimTest, DeviceRootForgetsFaultsAndThePageCache)
{
	makeDeviceDir("/mnt/mtd");
	// If this fault outlived the setDeviceRoot call that follows, the writing open at the end
	// would fail.
	sim::failFileCall(sim::FileCall::Open, sim::FileFault::ReadOnly);
	sim::setDeviceRoot(hostDir());
	KRFile file;
	EXPECT_TRUE(file.open("/mnt/mtd/f", KRFile::modeWrite | KRFile::modeTruncate));
}

/* Logger */

TEST_F(SimTest, LoggerAppendsTaggedLinesAndRotates)
{
	// The logger does not create its directory: with "/mnt/mtd/log" absent the line is lost and
	// writeLog says so.
	KRLogger missing;
	missing.init("/mnt/mtd/log/SensorError.log", 10240, 3);
	EXPECT_FALSE(missing.writeLog("[sensor warn]", "lost"));

	makeDeviceDir("/mnt/mtd/log");
	KRLogger logger;
	// The limit is 40 bytes. The first two lines take 20 and 19 bytes, 39 in all, and fit. The
	// third needs 22, so the file is first moved to ".1" and the line starts a new one. Text that
	// already ends in a newline does not get a second one.
	ASSERT_TRUE(logger.init("/mnt/mtd/log/SensorError.log", 40, 2));
	EXPECT_TRUE(logger.writeLog("[sensor warn]", "first\n"));
	EXPECT_TRUE(logger.writeLog("[sensor warn]", "open"));
	EXPECT_EQ(readDeviceFile("/mnt/mtd/log/SensorError.log"),
		  "[sensor warn] first\n[sensor warn] open\n");
	EXPECT_TRUE(logger.writeLog("[sensor assert]", "third"));
	EXPECT_EQ(readDeviceFile("/mnt/mtd/log/SensorError.log"), "[sensor assert] third\n");
	EXPECT_EQ(readDeviceFile("/mnt/mtd/log/SensorError.log.1"),
		  "[sensor warn] first\n[sensor warn] open\n");
}

/* Shell runner */

TEST_F(SimTest, ShellRunnerRefusesAnythingButRmOfDevicePaths)
{
	// Each row breaks one rule: another program, shell syntax such as ";" or "$( )", a relative
	// path, an unknown option, no path at all, or a ".." component. The result -1 means refused;
	// an rm that ran but failed gives 1, as the next tests show.
	const char *refused[] = {
		"ls /",
		"sh -c 'rm -rf /x'",
		"rm -rf /mnt; touch /x",
		"rm -rf /mnt && ls",
		"rm -rf $(echo /)",
		"rm -rf mnt",
		"rm -z /mnt",
		"rm",
		"rm -rf",
		"rm -rf /mnt/../..",
		"",
	};
	for (const char *command : refused)
		EXPECT_EQ(sy_system(command, 30), -1) << command;
	EXPECT_EQ(sy_system(nullptr, 30), -1);
}

// The pattern has a wildcard in the directory and in the file name, and both must match.
// "snsversion.cfg" fails the second part and "other" the first, so these files stay.
TEST_F(SimTest, ShellRunnerRemovesGlobMatchesOnly)
{
	writeDeviceFile("/mnt/mtd/code/config_file/sensor0.cfg", "a");
	writeDeviceFile("/mnt/mtd/code/config_file/sensor-thermal1.cfg", "b");
	writeDeviceFile("/mnt/mtd/code/config_file/snsversion.cfg", "c");
	writeDeviceFile("/mnt/mtd/code/config_backup/sensor1.cfg", "d");
	writeDeviceFile("/mnt/mtd/code/other/sensor2.cfg", "e");
	EXPECT_EQ(sy_system("rm -rf /mnt/mtd/code/config*/sensor*", 30), 0);
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_file/sensor-thermal1.cfg"));
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_backup/sensor1.cfg"));
	EXPECT_TRUE(deviceFileExists("/mnt/mtd/code/config_file/snsversion.cfg"));
	EXPECT_TRUE(deviceFileExists("/mnt/mtd/code/other/sensor2.cfg"));
	// Nothing matches any more, which is a success with -f. Without it, the next call reports 1.
	EXPECT_EQ(sy_system("rm -rf /mnt/mtd/code/config*/sensor*", 30), 0);
	EXPECT_EQ(sy_system("rm /mnt/nothing*", 30), 1);
	// Without -r a directory is not removed, and what it contains must be untouched.
	EXPECT_EQ(sy_system("rm /mnt/mtd/code/other", 30), 1);
	EXPECT_TRUE(deviceFileExists("/mnt/mtd/code/other/sensor2.cfg"));
}

// The remove fault also reaches files deleted through the shell runner. It stays armed, so both
// matches survive, and the command returns 1 in spite of -f. The same command works once the fault
// is cleared.
TEST_F(SimTest, ShellRunnerKeepsWhatARemoveFaultHits)
{
	writeDeviceFile("/mnt/mtd/code/config_file/sensor0.cfg", "a");
	writeDeviceFile("/mnt/mtd/code/config_backup/sensor1.cfg", "b");
	sim::failFileCall(sim::FileCall::Remove, sim::FileFault::ReadOnly);
	EXPECT_EQ(sy_system("rm -rf /mnt/mtd/code/config*/sensor*", 30), 1);
	EXPECT_TRUE(deviceFileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
	EXPECT_TRUE(deviceFileExists("/mnt/mtd/code/config_backup/sensor1.cfg"));
	sim::clearFileFaults();
	EXPECT_EQ(sy_system("rm -rf /mnt/mtd/code/config*/sensor*", 30), 0);
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
	EXPECT_FALSE(deviceFileExists("/mnt/mtd/code/config_backup/sensor1.cfg"));
}

TEST_F(SimTest, ShellRunnerNeverDeletesOutsideTheRoot)
{
	fs::path root(hostDir());
	// The victim directory lies beside the root and shares the start of its name, so a command
	// that climbs out through ".." or a wildcard would hit it. The link made below offers a second
	// way out from inside the root.
	fs::path victim = root.parent_path() / (root.filename().string() + "-victim");
	fs::create_directories(victim / "sub");
	std::ofstream(victim / "keep") << "x";
	std::ofstream(victim / "sub" / "keep") << "x";
	fs::create_directories(root / "mnt");
	fs::create_directory_symlink(victim, root / "mnt" / "link");
	std::string name = victim.filename().string();

	std::string attempts[] = {
		"rm -rf /../" + name, "rm -rf /../" + name.substr(0, 8) + "*",
		"rm -rf /.*",	      "rm -rf /*/..*",
		"rm -rf /mnt/link/*", "rm -rf /mnt/link/sub",
		"rm -rf /mnt/l*/sub", "rm -rf /m*/l*/*",
		"rm -rf /",	      "rm -rf /*/.",
	};
	// The results are ignored on purpose: a command may be refused or match nothing. What counts
	// is that the files outside and the root itself are still there.
	for (const std::string &command : attempts)
		sy_system(command.c_str(), 30);
	EXPECT_TRUE(fs::exists(victim / "keep"));
	EXPECT_TRUE(fs::exists(victim / "sub" / "keep"));
	EXPECT_TRUE(fs::exists(root));

	// Removing the link itself is allowed and must delete only the link, not the directory it
	// points to. symlink_status looks at the link without following it.
	EXPECT_EQ(sy_system("rm -rf /mnt/link", 30), 0);
	EXPECT_FALSE(fs::exists(fs::symlink_status(root / "mnt" / "link")));
	EXPECT_TRUE(fs::exists(victim / "sub" / "keep"));
	// The victim is outside the device directory, so the test removes it itself.
	fs::remove_all(victim);
}

/* Clock and threads */

TEST_F(SimTest, LocalTimeIsFixedOnRequest)
{
	sim::setLocalTime(18, 30);
	KRDateTime now = KRDeviceTime::getCurrentTime();
	EXPECT_EQ(now.hour, 18);
	EXPECT_EQ(now.minute, 30);
	sim::useRealTime();
	now = KRDeviceTime::getCurrentTime();
	// The real time is unknown here, so only the valid range can be checked.
	EXPECT_LT(now.hour, 24);
	EXPECT_LT(now.minute, 60);
}

TEST_F(SimTest, WaitsCountAndReturnAtOnceWithScaleZero)
{
	EXPECT_EQ(sim::waitCount(), 0u);
	// Sleeping through this hour would hang the test. The wait must return at once and still be
	// counted.
	KorvelTime::wait(KorvelTime(3600, 0));
	KorvelTime::wait(KorvelTime(0, 500));
	EXPECT_EQ(sim::waitCount(), 2u);
}

TEST_F(SimTest, ScaledWaitSleepsTheSpanDividedByTheScale)
{
	// Two seconds divided by 1000 make 2 ms. The upper bound leaves room for a busy machine but is
	// still below the unscaled two seconds.
	sim::setWaitScale(1000);
	const auto begin = std::chrono::steady_clock::now();
	KorvelTime::wait(KorvelTime(2, 0));
	const auto elapsed = std::chrono::steady_clock::now() - begin;
	EXPECT_GE(elapsed, std::chrono::milliseconds(2));
	EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST_F(SimTest, ManualWaitIsReleasedByAdvance)
{
	sim::setManualWaits(true);
	KorvelTime::wait(KorvelTime(10, 0)); // the owner's waits still return
	std::atomic<bool> done{ false };
	std::thread waiter([&] {
		KorvelTime::wait(KorvelTime(1, 0));
		done = true;
	});
	// The clock may only move once the waiter is blocked. A wait that began after the first
	// advance would not be released by the single millisecond that follows.
	while (sim::blockedWaits() < 1)
		std::this_thread::yield();
	EXPECT_EQ(sim::waitCount(), 2u);
	sim::advance(999);
	// Gives a waiter released too early the time to set the flag. After 999 of 1000 ms it must
	// still be blocked; the last millisecond lets it go.
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_FALSE(done);
	sim::advance(1);
	waiter.join();
	EXPECT_TRUE(done);
	EXPECT_EQ(sim::blockedWaits(), 0u);
}

// Counts the thread's callbacks. The counters are atomic because the worker changes them while the
// test polls them, and body counts before it waits, so a raised count means that the wait is at
// hand.
struct Looper {
	std::atomic<int> starts{ 0 };
	std::atomic<int> bodies{ 0 };
	std::atomic<int> stops{ 0 };
	int onStart()
	{
		++starts;
		return 0;
	}
	int body()
	{
		++bodies;
		KorvelTime::wait(KorvelTime(1, 0));
		return 0;
	}
	int onStop()
	{
		++stops;
		return 0;
	}
};

TEST_F(SimTest, ThreadStopReleasesManualWaitAndRestarts)
{
	sim::setManualWaits(true);
	Looper looper;
	GThread thread(function<int>(bind(&Looper::body, &looper)), "SensorThread",
		       function<int>(bind(&Looper::onStart, &looper)),
		       function<int>(bind(&Looper::onStop, &looper)));
	EXPECT_EQ(thread.name(), "SensorThread");
	// Stopping a thread that was not started is not an error.
	EXPECT_TRUE(thread.stop());
	// The second round shows that a stopped thread can be started again. The counts match the
	// round number exactly: nobody advances the clock, so the body stays in its one wait until
	// stop releases it.
	for (int run = 1; run <= 2; ++run) {
		ASSERT_TRUE(thread.start());
		EXPECT_FALSE(thread.start());
		EXPECT_TRUE(thread.isRunning());
		// Stopping before the body has begun could end the thread without a single pass, and the
		// count checked below would be wrong.
		while (looper.bodies < run)
			std::this_thread::yield();
		EXPECT_TRUE(thread.stop());
		EXPECT_FALSE(thread.isRunning());
		EXPECT_EQ(looper.starts, run);
		// Checked right after stop, so stop must return only when the worker has run its stop
		// callback.
		EXPECT_EQ(looper.stops, run);
		EXPECT_EQ(looper.bodies, run);
	}
}

TEST_F(SimTest, ThreadStopEndsAScaledWaitPromptly)
{
	// The body's one-second wait lasts 50 s: far beyond the bound on a loaded machine.
	sim::setWaitScale(0.02);
	Looper looper;
	GThread thread(function<int>(bind(&Looper::body, &looper)), "t",
		       function<int>(GThread::emptyFun), function<int>(GThread::emptyFun));
	ASSERT_TRUE(thread.start());
	while (looper.bodies < 1)
		std::this_thread::yield();
	auto begin = std::chrono::steady_clock::now();
	EXPECT_TRUE(thread.stop());
	EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

/* Reference counts */

TEST_F(SimTest, RefCountFollowsTheWrapperContract)
{
	// A new count starts with one reference: one more makes two, and the two releases return 1 and
	// then 0. From 0 it cannot be raised again, and inc_reference reports that by returning 0, so
	// a dead target is not revived.
	int target = 0;
	RefCountManager &manager = RefCountManager::getInstance();
	ref_count *count = manager.retrieveRefCount(&target, "17function_obj_baseIiE");
	ASSERT_NE(count, nullptr);
	EXPECT_EQ(count->lock(), 0);
	EXPECT_EQ(count->getPointer(), &target);
	EXPECT_NE(count->inc_reference(), 0);
	EXPECT_EQ(count->dec_reference(), 1);
	EXPECT_EQ(count->dec_reference(), 0);
	EXPECT_EQ(count->inc_reference(), 0);
	// The count is given back while its lock is still held and unlocked afterwards, so the object
	// must remain usable after it has been returned.
	manager.returnbackRefCount(count, "17function_obj_baseIiE");
	EXPECT_EQ(count->unLock(), 0);

	int other = 0;
	// Whether or not the returned object is handed out again, it must carry the new pointer and
	// start at one reference, as the single release to 0 shows.
	ref_count *again = manager.retrieveRefCount(&other, "17function_obj_baseIiE");
	again->lock();
	EXPECT_EQ(again->getPointer(), &other);
	EXPECT_EQ(again->dec_reference(), 0);
	manager.returnbackRefCount(again, "17function_obj_baseIiE");
	again->unLock();
}

TEST_F(SimTest, RefCountIsSafeAcrossThreads)
{
	// The reference from retrieveRefCount is held throughout, so the count stays at one or more
	// while the threads run. Each of them pairs every increment with a decrement, so that one is
	// left at the end; a lost update would make the last release return something other than 0.
	int target = 0;
	ref_count *count = RefCountManager::getInstance().retrieveRefCount(&target, "t");
	auto churn = [count] {
		for (int i = 0; i < 2000; ++i) {
			count->lock();
			count->inc_reference();
			count->unLock();
			count->lock();
			count->dec_reference();
			count->unLock();
		}
	};
	std::thread a(churn), b(churn);
	a.join();
	b.join();
	count->lock();
	EXPECT_EQ(count->dec_reference(), 0);
	RefCountManager::getInstance().returnbackRefCount(count, "t");
	count->unLock();
}

/* Text helpers and parsers */

TEST(StringHandlerTest, SplitKeepsEmptyPiecesInOrder)
{
	struct Case {
		const char *text;
		const char *sep;
		std::vector<std::string> pieces;
	} cases[] = {
		{ "34,50", ",", { "34", "50" } }, { "a,,b", ",", { "a", "", "b" } },
		{ "34,", ",", { "34", "" } },	  { "10 20 40", " ", { "10", "20", "40" } },
		{ "a--b", "--", { "a", "b" } },	  { "", ",", {} },
		{ "solo", ",", { "solo" } },
	};
	for (const Case &c : cases) {
		// Unlike listDirectory, split appends, so the entry already there must survive. Empty
		// pieces are kept even at the end, as in "34,", but an empty text gives no piece at all.
		std::vector<std::string> out{ "kept" };
		StringHandler::split(c.text, out, c.sep);
		std::vector<std::string> expected{ "kept" };
		expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
		EXPECT_EQ(out, expected) << '"' << c.text << '"';
	}
	EXPECT_EQ(StringHandler::str2type<int>("-42"), -42);
	// Text that is not a number converts to 0, so a caller cannot tell it from a real zero.
	EXPECT_EQ(StringHandler::str2type<int>("x"), 0);
}

// The sample has a comment line, blanks around "=", a "\r\n" ending and a key that no check uses;
// none of them may disturb the values. A missing file makes the parse fail.
TEST_F(SimTest, MachineInfoIsReadFromKeyValueLines)
{
	MachineInfo info;
	EXPECT_FALSE(SystemInfoParser::parseMachineInfo(
		"/mnt/mtd/code/factory_setting/machineinfo.ini", info));
	writeDeviceFile(
		"/mnt/mtd/code/factory_setting/machineinfo.ini",
		"# factory\ndeviceType = 13\r\nhardwareModel=Hi3519V101\nhardwareCode=IPC02\n"
		"serial=42\n");
	ASSERT_TRUE(SystemInfoParser::parseMachineInfo(
		"/mnt/mtd/code/factory_setting/machineinfo.ini", info));
	EXPECT_EQ(info.getDeviceType(), 13);
	EXPECT_EQ(info.getHardwareModel(), "Hi3519V101");
	EXPECT_EQ(info.getHardwareCode(), "IPC02");
	// A number beyond int must not wrap into another device's type (4294967304 into 8).
	for (const char *bad : { "ipc", "4294967304", "-2147483649", "99999999999999999999" }) {
		writeDeviceFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
				std::string("deviceType=") + bad + "\n");
		MachineInfo corrupt;
		EXPECT_FALSE(SystemInfoParser::parseMachineInfo(
			"/mnt/mtd/code/factory_setting/machineinfo.ini", corrupt))
			<< bad;
		// A refused number leaves the type at 0. The last bad value does not even fit 64 bits, so
		// reading into a wider integer and checking the range afterwards would not be enough.
		EXPECT_EQ(corrupt.getDeviceType(), 0) << bad;
	}
}

// Selects the hardware element by model and code together: the first one shares the code "IPC01"
// but not the model, so module 9 must not appear. Modules without an id are skipped, and the
// others keep their order.
TEST_F(SimTest, ModuleConfigurationIsChosenByHardware)
{
	const char *path = "/hd1/moduleConfig/moduleConfig.xml";
	// Starts with one entry to show that a failed parse empties the list instead of leaving old
	// modules in it.
	std::vector<ModuleConfigure> modules(1);
	EXPECT_FALSE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules));
	EXPECT_TRUE(modules.empty());
	writeDeviceFile(
		path,
		"<moduleConfig>\n"
		"<hardware model=\"Hi3519V101\" code=\"IPC01\"><module id=\"9\"/></hardware>\n"
		"<hardware model=\"Hi3516AV200\" code=\"IPC01\">\n"
		"  <module id=\"3\" parameters=\"p\" detail=\"(max_scheme=4)(isInfrared=1)\"/>\n"
		"  <module parameters=\"no id\"/>\n"
		"  <module id=\"4\"/>\n"
		"</hardware>\n"
		"</moduleConfig>\n");
	ASSERT_TRUE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules));
	ASSERT_EQ(modules.size(), 2u);
	EXPECT_EQ(modules[0].getModuleId(), 3);
	EXPECT_EQ(modules[0].getParameters(), "p");
	EXPECT_EQ(modules[0].getDetail(), "(max_scheme=4)(isInfrared=1)");
	EXPECT_EQ(modules[1].getModuleId(), 4);
	EXPECT_EQ(modules[1].getDetail(), "");
	EXPECT_FALSE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC09", modules));
	writeDeviceFile(path, "<moduleConfig><hardware");
	EXPECT_FALSE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules));
	// An id beyond int names no module: it must not wrap into another module's id.
	writeDeviceFile(path,
			"<moduleConfig><hardware model=\"Hi3516AV200\">"
			"<module id=\"4294967299\"/><module id=\"5\"/>"
			"</hardware></moduleConfig>");
	// The hardware element has no code attribute here and still matches "IPC01". The first id is 2
	// to the power of 32 plus 3 and would wrap to module 3.
	ASSERT_TRUE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules));
	ASSERT_EQ(modules.size(), 1u);
	EXPECT_EQ(modules[0].getModuleId(), 5);
}

/// A module configuration whose module sits \a depth elements down.
std::string nestedModuleConfig(int depth)
{
	std::string text = "<moduleConfig><hardware model=\"Hi3516AV200\" code=\"IPC01\">";
	// moduleConfig and hardware are the first two levels, so depth - 2 fillers are added: 62 for a
	// depth of 64. The "/>" inside the quoted attribute must not be taken for the end of an
	// element, or the levels would be miscounted.
	for (int i = 2; i < depth; ++i)
		text += "<n a=\"/>\">";
	text += "<module id=\"3\"/>";
	for (int i = 2; i < depth; ++i)
		text += "</n>";
	return text + "</hardware></moduleConfig>";
}

TEST_F(SimTest, ModuleConfigurationNestedTooDeepIsRefused)
{
	const char *path = "/hd1/moduleConfig/moduleConfig.xml";
	std::vector<ModuleConfigure> modules;
	writeDeviceFile(path, nestedModuleConfig(64));
	EXPECT_TRUE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules));
	// 65 is the first depth over the limit. 100000 shows that the refusal comes before deep
	// nesting can use up the stack. The list must be empty although the accepted parse came just
	// before.
	for (int depth : { 65, 100000 }) {
		writeDeviceFile(path, nestedModuleConfig(depth));
		testing::internal::CaptureStderr();
		EXPECT_FALSE(ModuleConfigureParser::parse(path, "Hi3516AV200", "IPC01", modules))
			<< depth;
		EXPECT_NE(testing::internal::GetCapturedStderr().find(
				  "nests elements deeper than 64 levels, refused\n"),
			  std::string::npos)
			<< depth;
		EXPECT_TRUE(modules.empty()) << depth;
	}
}

/* camera.conf */

TEST_F(SimTest, ConfLinesAreCheckedStrictly)
{
	// Each bad row differs from a valid statement in one point: a missing, repeated or unknown
	// key, an empty list element, a number that is malformed or too large, a channel out of range,
	// or words left over. "dynamic" cannot do without a default, and "fault" takes no channel
	// prefix because it acts on the whole file layer.
	struct Case {
		const char *line;
		bool good;
	} cases[] = {
		{ "", true },
		{ "   # only a comment", true },
		{ "\f", true },
		{ " \v # blanks that the word split skips", true },
		{ "dynamic 34 default=50 type=0 items=0,50,100", true },
		{ "dynamic 35 default=-3", true },
		{ "ch=1 value 34 7 # trailing comment", true },
		{ "fail 16 -4", true },
		{ "status 1536 2", true },
		{ "dn night", true },
		{ "ch=0 dn day", true },
		{ "version V5.1 build 7", true },
		{ "stream fps=25 encoder=1 height=1080", true },
		{ "dynamic 34", false },
		{ "dynamic 34 type=0", false },
		{ "dynamic x default=1", false },
		{ "dynamic 34 default=1 items=", false },
		{ "dynamic 34 default=1 items=1,,2", false },
		{ "dynamic 34 default=1 items=1,2,", false },
		{ "dynamic 34 default=1 items=1 items=", false },
		{ "dynamic 34 default=1 colour=2", false },
		{ "value 34", false },
		{ "value 34 7 8", false },
		{ "value 34 99999999999", false },
		{ "fail 16 x", false },
		{ "dn dusk", false },
		{ "version", false },
		{ "stream fps=25 encoder=1", false },
		{ "stream fps=25 fps=30 encoder=1 height=1080", false },
		{ "ch=x dn day", false },
		{ "ch=99 dn day", false },
		{ "ch=1", false },
		{ "zoom 3", false },
		{ "fault write nospace", true },
		{ "fault open readonly after=2", true },
		{ "fault dirsync ioerror after=0", true },
		{ "fault remove readonly", true },
		{ "fault off", true },
		{ "fault", false },
		{ "fault write", false },
		{ "fault read nospace", false },
		{ "fault write full", false },
		{ "fault sync nospace after=-1", false },
		{ "fault sync nospace count=2", false },
		{ "fault sync nospace after=1 more", false },
		{ "ch=0 fault write nospace", false },
	};
	// Valid rows take effect as they are checked, so an armed fault lasts until the "fault off"
	// row.
	for (const Case &c : cases)
		EXPECT_EQ(sim::applyConfLine(c.line), c.good) << c.line;
}

TEST_F(SimTest, ConfStatementsConfigureTheChannels)
{
	// Without a "ch=" prefix a statement applies to all channels. Channel 1 is then overridden, so
	// channel 0 reads 5 and channel 1 reads 7.
	ASSERT_TRUE(sim::applyConfLine("value 34 5"));
	ASSERT_TRUE(sim::applyConfLine("ch=1 value 34 7"));
	ASSERT_TRUE(sim::applyConfLine("ch=1 dn night"));
	ASSERT_TRUE(sim::applyConfLine("ch=0 fail 16 -5"));
	EXPECT_EQ(iaGet(0, 34), 5);
	EXPECT_EQ(iaGet(1, 34), 7);
	EXPECT_EQ(iaGet(0, IA_CMD_DN_STATE), 0);
	EXPECT_EQ(iaGet(1, IA_CMD_DN_STATE), 1);
	int32_t value = 1;
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(16), IA_CMD_OPT_SET, &value), -5);
	EXPECT_EQ(ia_ioctrl_v2(1, ia_cmd_e(16), IA_CMD_OPT_SET, &value), 0);
	// A code of 0 removes the failure set above, so the same call on channel 0 works again.
	ASSERT_TRUE(sim::applyConfLine("fail 16 0"));
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(16), IA_CMD_OPT_SET, &value), 0);

	// Fills the command list completely. Command 3 can still be replaced because it needs no new
	// place, but command 17 would be an extra entry and is refused.
	for (int cmd = 1; cmd <= IA_DYNAMIC_CMDS_MAX; ++cmd)
		ASSERT_TRUE(sim::applyConfLine("dynamic " + std::to_string(cmd) + " default=0"));
	EXPECT_TRUE(sim::applyConfLine("dynamic 3 default=9"));
	EXPECT_FALSE(sim::applyConfLine("dynamic 17 default=0"));
	// The replaced command keeps its place in the list and takes the new default.
	ia_dynamic_params_cmds_st list{};
	ASSERT_EQ(ia_ioctrl_v2(1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list), 0);
	ASSERT_EQ(list.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
	for (int i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i)
		EXPECT_EQ(list.cmd_list[i], i + 1);
	ia_dynamic_params_attr_st attr{};
	ASSERT_EQ(ia_ioctrl_v2(1, ia_cmd_e(3), IA_CMD_OPT_GET_PARAM_RNAGE, &attr), 0);
	EXPECT_EQ(attr.default_value, 9);
}

TEST_F(SimTest, FaultStatementArmsAndClearsFileFaults)
{
	makeDeviceDir("/mnt/mtd");
	// With after=1 the first writing open passes and the second fails. "fault off" then lets the
	// same path be opened.
	ASSERT_TRUE(sim::applyConfLine("fault open readonly after=1"));
	KRFile file;
	EXPECT_TRUE(file.open("/mnt/mtd/a", KRFile::modeWrite));
	EXPECT_FALSE(file.open("/mnt/mtd/b", KRFile::modeWrite));
	ASSERT_TRUE(sim::applyConfLine("fault off"));
	EXPECT_TRUE(file.open("/mnt/mtd/b", KRFile::modeWrite));
}

TEST_F(SimTest, CameraConfIsLoadedWithTheDeviceRoot)
{
	// The file must be in place before setDeviceRoot, which reads it. The version takes the rest
	// of its line, blank included, and each stream line adds one entry in file order.
	writeDeviceFile("/sim/camera.conf",
			"# sample\nch=0 version SIM 2\nstream fps=30 encoder=0 "
			"height=720\nstream fps=25 encoder=1 height=1080\n");
	sim::setDeviceRoot(hostDir());
	char text[50] = {};
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_VERSION_GET, IA_CMD_OPT_GET, text), 0);
	EXPECT_STREQ(text, "SIM 2");
	std::vector<AVStreamParam> streams;
	EXPECT_EQ(sim::videoStream().getStreamParamList(streams), 0);
	ASSERT_EQ(streams.size(), 2u);
	EXPECT_EQ(streams[1].getFrameRate(), 25);
	EXPECT_EQ(streams[1].getVideoEncoderType(), 1);
	EXPECT_EQ(streams[1].getVideoHeight(), 1080);
	EXPECT_FALSE(sim::loadCameraConf("/sim/missing.conf"));
}

/* IA simulator */

TEST_F(SimTest, IaSetsAndReadsValuesPerChannel)
{
	EXPECT_EQ(iaGet(0, 34), 0);
	sim::ispSetValue(0, 34, 40);
	EXPECT_EQ(iaGet(0, 34), 40);
	int32_t value = -7;
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(34), IA_CMD_OPT_SET, &value), 0);
	EXPECT_EQ(sim::ispValue(0, 34), -7);
	// Channels are independent: channel 3 still reads the initial 0 after the writes to channel 0.
	EXPECT_EQ(iaGet(3, 34), 0);
	EXPECT_EQ(ia_ioctrl_v2(-1, ia_cmd_e(34), IA_CMD_OPT_SET, &value), -1);
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(34), IA_CMD_OPT_SET, nullptr), -1);
	sim::ispSetExecStatus(0, 1536, 3);
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(1536), IA_CMD_OPT_EXEC_STATUS, &value), 0);
	EXPECT_EQ(value, 3);
	sim::ispSetFail(0, 34, -4);
	value = 1;
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(34), IA_CMD_OPT_SET, &value), -4);
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(34), IA_CMD_OPT_GET, &value), -4);
	// A failing set must not store its value. The direct accessor is not affected by the fault and
	// still shows the -7 from before.
	EXPECT_EQ(sim::ispValue(0, 34), -7);
}

TEST_F(SimTest, IaAnswersRangesListsAndCorrections)
{
	// The three parts are type, default and allowed items. Entries set for channel -1 are visible
	// on channel 0, and the command list keeps the order in which they were set, 49 before 34.
	sim::ispSetDynamic(-1, 49, { 0, 20, { 10, 20, 40, 80 } });
	sim::ispSetDynamic(-1, 34, { 1, 50, {} });
	ia_dynamic_params_cmds_st list{};
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list), 0);
	ASSERT_EQ(list.cmd_cnt, 2);
	EXPECT_EQ(list.cmd_list[0], 49);
	EXPECT_EQ(list.cmd_list[1], 34);

	ia_dynamic_params_attr_st attr;
	// Filled with a pattern so that a field the call leaves unwritten is noticed. The reserved
	// field and the item after the last used one must read 0.
	std::memset(&attr, 0x5a, sizeof attr);
	ASSERT_EQ(ia_ioctrl_v2(0, ia_cmd_e(49), IA_CMD_OPT_GET_PARAM_RNAGE, &attr), 0);
	EXPECT_EQ(attr.type, 0);
	EXPECT_EQ(attr.default_value, 20);
	EXPECT_EQ(attr.reserved1, 0);
	ASSERT_EQ(attr.items_cnt, 4);
	EXPECT_EQ(attr.item[3], 80);
	EXPECT_EQ(attr.item[4], 0);
	EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(50), IA_CMD_OPT_GET_PARAM_RNAGE, &attr), -1);

	// The value moves to the nearest allowed item, and a tie goes to the lower one: 15 is as far
	// from 10 as from 20 and gives 10, while 16 gives 20. INT_MIN checks that the distance does
	// not overflow int. Command 34 has no items and 50 no entry, so their values come back
	// unchanged, still with success.
	struct Correction {
		int cmd, in, out;
	} corrections[] = {
		{ 49, 0, 10 },	  { 49, 15, 10 },      { 49, 16, 20 }, { 49, 30, 20 },
		{ 49, 1000, 80 }, { 49, INT_MIN, 10 }, { 34, 77, 77 }, { 50, 77, 77 },
	};
	for (const Correction &c : corrections) {
		int32_t value = c.in;
		EXPECT_EQ(ia_ioctrl_v2(0, ia_cmd_e(c.cmd), IA_CMD_OPT_CORRECT_PARAM, &value), 0);
		EXPECT_EQ(value, c.out) << c.cmd << " " << c.in;
	}
}

TEST_F(SimTest, IaRawCountsAreNotClampedButNothingOverruns)
{
	std::vector<int> items(80);
	for (int i = 0; i < 80; ++i)
		items[i] = i;
	// More items are configured than the record can hold. The count is cut to the array size, so
	// the copy stays within it.
	sim::ispSetDynamic(0, 49, { 0, 1, items });
	ia_dynamic_params_attr_st attr{};
	ASSERT_EQ(ia_ioctrl_v2(0, ia_cmd_e(49), IA_CMD_OPT_GET_PARAM_RNAGE, &attr), 0);
	EXPECT_EQ(attr.items_cnt, IA_DYNAMIC_ITEMS_MAX);
	EXPECT_EQ(attr.item[63], 63);

	// From here the simulator reports counts larger than the arrays, as set, without writing more
	// entries. Code that uses such a count as a loop bound must limit it first.
	sim::ispSetRawCounts(0, 20, 100);
	ia_dynamic_params_cmds_st list{};
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list), 0);
	EXPECT_EQ(list.cmd_cnt, 20);
	ASSERT_EQ(ia_ioctrl_v2(0, ia_cmd_e(49), IA_CMD_OPT_GET_PARAM_RNAGE, &attr), 0);
	EXPECT_EQ(attr.items_cnt, 100);
}

TEST_F(SimTest, IaSpecialCommands)
{
	sim::ispSetNight(2, true);
	EXPECT_EQ(iaGet(2, IA_CMD_DN_STATE), 1);
	EXPECT_EQ(iaGet(1, IA_CMD_DN_STATE), 0);

	char text[50];
	std::memset(text, 'x', sizeof text);
	sim::ispSetVersion(0, "V1");
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_VERSION_GET, IA_CMD_OPT_GET, text), 0);
	EXPECT_STREQ(text, "V1");
	// Only the text and its terminator are written; the rest of the caller's buffer is left as it
	// was.
	EXPECT_EQ(text[3], 'x');
	// A version of 50 characters or more fills the 50 bytes without a terminator, so readers must
	// limit the length themselves. The extra byte catches a write beyond the buffer.
	sim::ispSetVersion(0, std::string(60, 'v'));
	char guarded[51];
	guarded[50] = '#';
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_VERSION_GET, IA_CMD_OPT_GET, guarded), 0);
	EXPECT_EQ(std::string(guarded, 50), std::string(50, 'v'));
	EXPECT_EQ(guarded[50], '#');

	sim::ispSetValue(0, IA_CMD_SENSOR_CHECK, 77);
	int32_t record[4] = { 1, 2, 3, 0 };
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_GET, record), 0);
	// The value lands in the last field of the record, and the first keeps what the caller put
	// there.
	EXPECT_EQ(record[3], 77);
	EXPECT_EQ(record[0], 1);
}

TEST_F(SimTest, IaRecordsStoreTheirFieldsAndJournal)
{
	// A record is spread over the values of several commands: setting it through 146 stores 10
	// under 145 and 3 under 154. In the second record, 151 holds the third field, 6.
	uint32_t thresholds[3] = { 10, 20, 3 };
	ASSERT_EQ(ia_ioctrl_v2(0, ia_cmd_e(146), IA_CMD_OPT_SET, thresholds), 0);
	EXPECT_EQ(sim::ispValue(0, 145), 10);
	EXPECT_EQ(sim::ispValue(0, 154), 3);
	uint32_t times[4] = { 18, 30, 6, 0 };
	ASSERT_EQ(ia_ioctrl_v2(1, ia_cmd_e(150), IA_CMD_OPT_SET, times), 0);
	EXPECT_EQ(sim::ispValue(1, 151), 6);
	// A read fills the whole record, whichever of its commands it names.
	uint32_t read[4] = {};
	ASSERT_EQ(ia_ioctrl_v2(1, ia_cmd_e(152), IA_CMD_OPT_GET, read), 0);
	EXPECT_EQ(std::vector<uint32_t>(read, read + 4), (std::vector<uint32_t>{ 18, 30, 6, 0 }));
	ia_dynamic_params_cmds_st list;
	std::memset(&list, 0x55, sizeof list);
	sim::ispSetDynamic(0, 49, { 0, 20, {} });
	ASSERT_EQ(ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list), 0);
	EXPECT_EQ(list.cmd_list[1], 0) << "unused entries are written too";
	EXPECT_EQ(list.cmd_list[IA_DYNAMIC_CMDS_MAX - 1], 0);
	// Only the ioctl calls leave lines; the ispValue and ispSetDynamic calls between them do not.
	// The opt number is 0 for a set and 1 for a get.
	EXPECT_EQ(journalLines(),
		  (std::vector<std::string>{
			  "ia ch=0 cmd=146 opt=0 rec=10,20,3",
			  "ia ch=1 cmd=150 opt=0 rec=18,30,6,0",
			  "ia ch=1 cmd=152 opt=1 rec=18,30,6,0",
			  "ia ch=0 cmd=4112 opt=1 cnt=1 cmds=49",
		  }));
}

TEST_F(SimTest, JournalLinesKeepCallOrderInMemoryAndFile)
{
	sim::ispSetDynamic(0, 49, { 0, 20, { 10, 20 } });
	sim::ispSetVersion(0, "V 1");
	int32_t value = -3;
	ia_ioctrl_v2(0, ia_cmd_e(34), IA_CMD_OPT_SET, &value);
	sim::videoStream().setNotifyResult(-2);
	EXPECT_EQ(sim::videoStream().notifySensorParam(1, 2370, 0), -2);
	ia_dynamic_params_cmds_st list{};
	ia_ioctrl_v2(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list);
	ia_dynamic_params_attr_st attr{};
	ia_ioctrl_v2(0, ia_cmd_e(49), IA_CMD_OPT_GET_PARAM_RNAGE, &attr);
	ia_ioctrl_v2(0, ia_cmd_e(50), IA_CMD_OPT_GET_PARAM_RNAGE, &attr);
	char text[50];
	ia_ioctrl_v2(0, IA_CMD_VERSION_GET, IA_CMD_OPT_GET, text);
	int32_t record[4] = { 5, 0, 1, 0 };
	ia_ioctrl_v2(0, IA_CMD_SENSOR_CHECK, IA_CMD_OPT_SET, record);
	// The line format depends on the command: a single value, a record, a list, a range or a text.
	// A refused call is logged too, with its return code, and the video notification takes its
	// place in the same sequence.
	std::vector<std::string> expected = {
		"ia ch=0 cmd=34 opt=0 val=-3",
		"video ch=1 code=2370 val=0",
		"ia ch=0 cmd=4112 opt=1 cnt=1 cmds=49",
		"ia ch=0 cmd=49 opt=2 type=0 default=20 cnt=2 items=10,20",
		"ia ch=0 cmd=50 opt=2 fail=-1",
		"ia ch=0 cmd=2496 opt=1 text=V 1",
		"ia ch=0 cmd=2816 opt=0 rec=5,0,1,0",
	};
	EXPECT_EQ(journalLines(), expected);
	std::string file;
	for (const std::string &line : expected)
		file += line + "\n";
	EXPECT_EQ(readDeviceFile("/sim/journal"), file);
	// Reading from position 5 returns the last two of the seven lines and moves the position to 7,
	// so the next read finds nothing new.
	std::size_t next = 5;
	EXPECT_EQ(sim::journalFrom(next),
		  std::vector<std::string>(expected.begin() + 5, expected.end()));
	EXPECT_EQ(next, expected.size());
	EXPECT_TRUE(sim::journalFrom(next).empty());

	// Setting the root again starts a new journal, both in memory and in the file.
	sim::setDeviceRoot(hostDir());
	EXPECT_TRUE(journalLines().empty());
	EXPECT_EQ(readDeviceFile("/sim/journal"), "");
	// After a clear, a reader's old position starts over.
	sim::journalMark("again");
	EXPECT_EQ(sim::journalFrom(next), std::vector<std::string>{ "mark again" });
	EXPECT_EQ(next, 1u);
}

TEST_F(SimTest, MemoryKeepsTheNewestLinesAndTheFileKeepsEveryLine)
{
	sim::setDeviceRoot(hostDir());
	// With room for three lines, five marks leave 2, 3 and 4 in memory, while the file still has
	// all five.
	sim::setJournalCapacity(3);
	std::size_t next = 0;
	std::string file;
	for (int i = 0; i < 5; ++i) {
		sim::journalMark(std::to_string(i));
		file += "mark " + std::to_string(i) + "\n";
	}
	EXPECT_EQ(journalLines(), (std::vector<std::string>{ "mark 2", "mark 3", "mark 4" }));
	EXPECT_EQ(readDeviceFile("/sim/journal"), file);
	// A reader that fell behind gets what is kept; its position counts every line.
	EXPECT_EQ(sim::journalFrom(next),
		  (std::vector<std::string>{ "mark 2", "mark 3", "mark 4" }));
	EXPECT_EQ(next, 5u);
	sim::journalMark("5");
	EXPECT_EQ(sim::journalFrom(next), std::vector<std::string>{ "mark 5" });
	// Lowering the capacity drops the oldest lines at once, not at the next write.
	sim::setJournalCapacity(1);
	EXPECT_EQ(journalLines(), std::vector<std::string>{ "mark 5" });
	// The capacity is shared by the whole process, so it is put back for the tests that follow.
	sim::setJournalCapacity(sim::kDefaultJournalCapacity);
}

} // namespace
