// Replacing files on a flash that fails: injected faults, a directory in the
// way, a real full tmpfs, writers side by side, stale temporaries.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/DevicePaths.h"
#include "persistence/FileReplace.h"
#include "persistence/SensorFile.h"
#include "platform/KRFile.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace fs = std::filesystem;

namespace {

// Joins without a separator, so it relies on kParameterDir ending with a slash.
std::string inDir(const char *name)
{
	return std::string(kParameterDir) + name;
}

/// The temporaries of replacements that lie in \a dir.
std::vector<std::string> temporariesIn(const char *dir)
{
	std::vector<std::string> names, temps;
	KRFile::listDirectory(dir, names);
	for (const std::string &name : names)
		if (name.find(".sns-tmp-") != std::string::npos)
			temps.push_back(name);
	return temps;
}

// Returns what fn prints to stdout. GoogleTest allows one stdout capture at a time, so calls must
// not nest.
template <typename F> std::string quietly(F fn)
{
	testing::internal::CaptureStdout();
	fn();
	return testing::internal::GetCapturedStdout();
}

// One row of the fault table. FlushFaultTest reuses the type but reads only name, call and fault.
struct WriteFaultCase {
	const char *name;
	sim::FileCall call;
	sim::FileFault fault;
	bool directoryInTheWay; ///< no fault: each target is a directory
	int saveResult; ///< what saveToFile of 4 bytes returns
	bool targetNew; ///< the target holds the new content (only its durability failed)
	int error; ///< the errno whose words the reports carry
};

class WriteFaultTest : public DeviceFixture, public testing::WithParamInterface<WriteFaultCase>
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir(kParameterDir);
	}

	/// Old content of the three targets, or directories in their place.
	void prepareTargets(bool directories)
	{
		// One target for each call in writeAll, in the same order, so every replacement meets
		// either old content or a directory.
		for (const std::string &path :
		     { inDir("f"), inDir("sensor0.cfg"), std::string(kVersionFile) }) {
			if (directories)
				makeDeviceDir(path);
			else
				writeDeviceFile(path, "old!");
		}
	}

	// Results of the latest writeAll. They are members because the test checks them after the
	// failing round and again after the retry.
	int m_nSave = 0;
	int m_nKeyVal = 0;
	int m_nVersion = 0;

	/// saveToFile, keyValToFile and setVersion of new content; their reports.
	std::string writeAll()
	{
		return quietly([&] {
			std::string name = inDir("f");
			// The array has five bytes with its terminator; the length 4 passed below keeps the
			// terminator out of the file.
			char data[] = "new!";
			m_nSave = saveToFile(name.data(), data, 4);
			std::string scheme = inDir("sensor0.cfg");
			KeyVal records[2] = { { 5, 300 }, { 6, 400 } };
			m_nKeyVal = keyValToFile(scheme.data(), records, 2);
			m_nVersion = setVersion(8);
		});
	}
};

TEST_P(WriteFaultTest, FailedReplacementIsReportedAndKeepsTheOldFile)
{
	const WriteFaultCase &c = GetParam();
	prepareTargets(c.directoryInTheWay);
	// Armed only once the old files are in place. The fault has to last through all three
	// replacements, since each one is expected to fail, and holds until clearFileFaults.
	if (!c.directoryInTheWay)
		sim::failFileCall(c.call, c.fault);

	const std::string out = writeAll();
	EXPECT_EQ(m_nSave, c.saveResult);
	EXPECT_NE(m_nKeyVal, SNS_SUCCESS);
	EXPECT_EQ(m_nVersion, -1);
	EXPECT_NE(out.find("~~~Assertion failed."), std::string::npos) << out;
	// Builds the expected words from errno at run time, so the check does not depend on how the C
	// library phrases them.
	const std::string reason = std::error_code(c.error, std::generic_category()).message();
	EXPECT_NE(out.find("error(" + reason + ")"), std::string::npos) << out;
	EXPECT_EQ(temporariesIn(kParameterDir), std::vector<std::string>{});
	// There is no old content to compare here, and a retry would meet the same directories, so
	// this case ends early.
	if (c.directoryInTheWay) {
		EXPECT_TRUE(fs::is_directory(sim::hostPath(inDir("f"))));
		EXPECT_TRUE(fs::is_directory(sim::hostPath(kVersionFile)));
		return;
	}
	// A failed directory sync comes after the rename, so the new content is already visible
	// although the call reports failure. Faults at earlier steps leave "old!".
	EXPECT_EQ(readDeviceFile(inDir("f")), c.targetNew ? "new!" : "old!");
	// The version is stored as four bytes, lowest first: 8 becomes 08 00 00 00. The explicit
	// length 4 is needed because the string would otherwise stop at the first zero.
	EXPECT_EQ(readDeviceFile(kVersionFile),
		  c.targetNew ? std::string("\x08\0\0\0", 4) : std::string("old!"));

	// Once the flash works again the same calls succeed.
	sim::clearFileFaults();
	writeAll();
	EXPECT_EQ(m_nSave, 4);
	EXPECT_EQ(m_nKeyVal, SNS_SUCCESS);
	EXPECT_EQ(m_nVersion, 0);
	EXPECT_EQ(readDeviceFile(inDir("f")), "new!");
	// Two records of 8 bytes each, a key and a value, give 16.
	EXPECT_EQ(readDeviceFile(inDir("sensor0.cfg")).size(), 16u);
}

using sim::FileCall;
using sim::FileFault;

// kFlushFaultCases picks rows by index, so new rows belong at the end. In the last row the call
// and fault are not armed, because directoryInTheWay skips the injection.
const WriteFaultCase kWriteFaultCases[] = {
	{ "ReadOnlyFileSystemAtOpen", FileCall::Open, FileFault::ReadOnly, false, -1, false,
	  EROFS },
	{ "NoSpaceAtOpen", FileCall::Open, FileFault::NoSpace, false, -1, false, ENOSPC },
	{ "NoSpaceAtWrite", FileCall::Write, FileFault::NoSpace, false, 0, false, ENOSPC },
	{ "NoSpaceAtSync", FileCall::Sync, FileFault::NoSpace, false, -1, false, ENOSPC },
	{ "IoErrorAtRename", FileCall::Rename, FileFault::IoError, false, -1, false, EIO },
	{ "IoErrorAtDirectorySync", FileCall::SyncDir, FileFault::IoError, false, -1, true, EIO },
	{ "DirectoryInTheWay", FileCall::Open, FileFault::NoSpace, true, -1, false, EISDIR },
};

// The name becomes part of the test name, so it must be unique in the table and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest, testing::ValuesIn(kWriteFaultCases),
			 [](const auto &info) { return std::string(info.param.name); });

using ReplacementTest = DeviceFixture;

/// Sets the immutable attribute of a host file for its lifetime.
class Immutable
{
public:
	explicit Immutable(const std::string &path) : m_fd(::open(path.c_str(), O_RDONLY))
	{
		// If the open or either ioctl fails, m_bSet stays false; the test then skips and the
		// destructor leaves the attribute alone.
		m_bSet = m_fd >= 0 && setFlag(true);
	}
	// Clears the attribute while the descriptor is still open. A file left immutable could not be
	// replaced or deleted afterwards.
	~Immutable()
	{
		if (m_bSet)
			setFlag(false);
		if (m_fd >= 0)
			::close(m_fd);
	}
	// A copy would close the same descriptor a second time and could clear the attribute while the
	// first object still relies on it.
	Immutable(const Immutable &) = delete;
	Immutable &operator=(const Immutable &) = delete;

	bool set() const { return m_bSet; }

private:
	bool setFlag(bool on)
	{
		// Reads the current flags first, so that only the immutable bit changes and other
		// attributes of the file survive.
		int flags = 0;
		if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0)
			return false;
		flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
		return ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
	}

	int m_fd;
	bool m_bSet = false;
};

TEST_F(ReplacementTest, ImmutableFileInTheWayIsAFailedWrite)
{
	writeDeviceFile(inDir("f"), "old!");
	// Must come after the old content is written, since an immutable file accepts no writes. It
	// stays in force until the test ends, covering the checks below.
	const Immutable guard(sim::hostPath(inDir("f")));
	if (!guard.set())
		GTEST_SKIP() << "the host file system refuses the immutable attribute";
	std::string name = inDir("f");
	char data[] = "new!";
	int result = 0;
	const std::string out = quietly([&] { result = saveToFile(name.data(), data, 4); });
	EXPECT_EQ(result, -1);
	// The report has to name the rename, which shows that the temporary could be written and only
	// the last step was refused.
	EXPECT_NE(out.find("KRFile::rename(tempName, file_name)"), std::string::npos) << out;
	EXPECT_EQ(readDeviceFile(inDir("f")), "old!");
	EXPECT_EQ(temporariesIn(kParameterDir), std::vector<std::string>{});
}

TEST_F(ReplacementTest, WritersSideBySideNeverShareATemporary)
{
	makeDeviceDir(kParameterDir);
	constexpr int kWriters = 4;
	constexpr int kRounds = 200;
	const std::string target = inDir("shared");
	std::atomic<int> failures{ 0 };
	std::atomic<bool> done{ false };
	std::vector<std::thread> writers;
	for (int w = 0; w < kWriters; ++w)
		writers.emplace_back([&, w] {
			// Length and letter both identify the writer: writer 2 writes 102 times 'c'. A mixture
			// of two writers or a cut-off file therefore matches no valid content.
			std::string content(size_t(100 + w), char('a' + w));
			std::string name = target;
			for (int round = 0; round < kRounds; ++round)
				if (saveToFile(name.data(), content.data(), INT64(content.size()))
				    != int(content.size()))
					++failures;
		});
	// A reader sees one writer's whole content at every moment, and a cleanup
	// running beside them removes no live temporary.
	std::thread reader([&] {
		// Runs until every writer has been joined, so cleanup and reads overlap with the
		// replacements throughout.
		while (!done) {
			removeStaleTemporaries(kParameterDir);
			const std::string seen = readDeviceFile(target);
			// Nothing can be checked before the first replacement has landed, and seen[0] below
			// needs at least one byte.
			if (seen.empty())
				continue;
			// Recovers the writer from the first letter: 'c' gives 2, so the whole file must be
			// 102 times 'c'.
			const size_t w = size_t(seen[0] - 'a');
			if (seen != std::string(100 + w, seen[0]))
				++failures;
		}
	});
	for (std::thread &writer : writers)
		writer.join();
	// Set only after the joins; without it the reader would loop forever and its join would not
	// return.
	done = true;
	reader.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(temporariesIn(kParameterDir), std::vector<std::string>{});
}

TEST_F(ReplacementTest, StaleTemporariesOfThisLibraryAreRemoved)
{
	// 4194305 is above the largest process id Linux gives; this process's own id
	// names a temporary of an earlier run that had the same id.
	const std::string own = std::to_string(::getpid());
	// The last name holds a process id too large for 64 bits, so parsing has to cope with the
	// overflow and still treat the file as stale.
	const std::string stale[]
		= { "sensor0.cfg.sns-tmp-4194305-4", "snsversion.cfg.sns-tmp-" + own + "-99",
		    "sensor1.cfg.sns-tmp-99999999999999999999-1" };
	// The parent process runs as long as this test: its temporary may be live.
	const std::string kept[] = {
		"sensor0.cfg",	    "sensor0.cfg.tmp",
		"notes.sns-tmp-12", "x.sns-tmp-12-a",
		".sns-tmp-1-2",	    ".sns-tmp-4194305-2",
		"x.sns-tmp-a-12",   "sensor2.cfg.sns-tmp-" + std::to_string(::getppid()) + "-7"
	};
	for (const std::string &name : stale)
		writeDeviceFile(inDir(name.c_str()), "half");
	for (const std::string &name : kept)
		writeDeviceFile(inDir(name.c_str()), "mine");
	removeStaleTemporaries(kParameterDir);
	for (const std::string &name : stale)
		EXPECT_FALSE(deviceFileExists(inDir(name.c_str()))) << name;
	for (const std::string &name : kept)
		EXPECT_EQ(readDeviceFile(inDir(name.c_str())), "mine") << name;
}

/* The controller on a failing flash */

class FlushFailure : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	/// Scheme 0's saved value of \a key.
	long savedValue(u32 key) const { return valueOf(readSchemeFile(schemePath(0)), key); }
};

class FlushFaultTest : public FlushFailure, public testing::WithParamInterface<WriteFaultCase>
{
};

TEST_P(FlushFaultTest, FlushReportsNotWrittenAndALaterFlushSaves)
{
	ISensorController &c = start(imageModule());
	ASSERT_EQ(c.setParameter(34, 71, true), 0);
	// Puts 71 on the flash as the known old value; the 12 set next exists only in the controller
	// until a flush succeeds.
	ASSERT_EQ(c.flush(), SNS_SUCCESS);
	ASSERT_EQ(c.setParameter(34, 12, true), 0);

	sim::failFileCall(GetParam().call, GetParam().fault);
	quietly([&] {
		EXPECT_EQ(c.flush(), SNS_FLUSH_NOT_WRITTEN);
		EXPECT_FALSE(c.setMirrorMode(1)) << "the mirror is not saved";
	});
	EXPECT_EQ(savedValue(34), 71);
	// The mirror is saved under key 2384: it stays 0 in the file while the controller already
	// answers 1, and turns 1 after the later flush.
	EXPECT_EQ(savedValue(2384), 0);
	EXPECT_EQ(temporariesIn(kParameterDir), std::vector<std::string>{});
	int mirror = -1;
	EXPECT_TRUE(c.getMirrorValue(mirror));
	EXPECT_EQ(mirror, 1) << "the value stays in the scheme";

	sim::clearFileFaults();
	// No parameter is set again before this call, so the failed flush must have left the changes
	// marked as unsaved.
	EXPECT_EQ(c.flush(), SNS_SUCCESS);
	EXPECT_EQ(savedValue(34), 12);
	EXPECT_EQ(savedValue(2384), 1);
}

// Picks faults that strike before the new file takes the target's place, as the test expects the
// old 71 in the file. A failed directory sync would already show the new value.
const WriteFaultCase kFlushFaultCases[] = {
	kWriteFaultCases[0],
	kWriteFaultCases[2],
	kWriteFaultCases[3],
	kWriteFaultCases[4],
};

INSTANTIATE_TEST_SUITE_P(Faults, FlushFaultTest, testing::ValuesIn(kFlushFaultCases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(FlushFailure, InitRemovesStaleTemporaries)
{
	// Covers both the parameter directory and /tmp, since a start has to clean up in each.
	const std::string stale[] = { inDir("sensor0.cfg.sns-tmp-4194305-1"),
				      inDir("snsversion.cfg.sns-tmp-4194305-2"),
				      "/tmp/merge_style.xml.sns-tmp-4194305-3" };
	for (const std::string &path : stale)
		writeDeviceFile(path, "torn");
	writeDeviceFile("/tmp/other.tmp", "not ours");
	start(imageModule());
	for (const std::string &path : stale)
		EXPECT_FALSE(deviceFileExists(path)) << path;
	EXPECT_TRUE(deviceFileExists("/tmp/other.tmp"));
}

/// The parameter directory on a real tmpfs of 64 KiB, filled up by a test.
class FullTmpfs : public FlushFailure
{
protected:
	void SetUp() override
	{
		FlushFailure::SetUp();
		m_strMount = sim::hostPath(kParameterDir);
		// Mounted before a test starts the controller, so its scheme files land on the small file
		// system. After a skip TearDown still runs, and m_bMounted tells it there is nothing to
		// unmount.
		if (::mount("tmpfs", m_strMount.c_str(), "tmpfs", 0, "size=64k") != 0)
			GTEST_SKIP() << "mount of a tmpfs refused (" << std::strerror(errno)
				     << "): run as root to test a real full flash";
		m_bMounted = true;
	}

	void TearDown() override
	{
		// Stops the controller while its directory is still mounted, then detaches the tmpfs
		// before the base class tears down.
		if (ctrl) {
			ctrl->uinit();
			ctrl.reset();
		}
		if (m_bMounted)
			::umount2(m_strMount.c_str(), MNT_DETACH);
		FlushFailure::TearDown();
	}

	/// Fills the tmpfs with one file until no byte more fits.
	void fillUp()
	{
		const std::string filler = m_strMount + "/filler";
		FILE *file = std::fopen(filler.c_str(), "w");
		ASSERT_NE(file, nullptr);
		const std::string block(4096, 'x');
		// The flush after each block pushes it out of the stdio buffer, so running out of space
		// shows at once. At 64 KiB, at most 16 blocks of 4096 bytes fit.
		while (std::fwrite(block.data(), 1, block.size(), file) == block.size()
		       && std::fflush(file) == 0) { }
		std::fclose(file);
	}

	void freeUp() { fs::remove(m_strMount + "/filler"); }

	std::string m_strMount;
	bool m_bMounted = false;
};

TEST_F(FullTmpfs, FlushOnAFullFlashReportsAndSavesOnceThereIsRoom)
{
	ISensorController &c = start(imageModule());
	ASSERT_EQ(c.setParameter(34, 71, true), 0);
	ASSERT_EQ(c.flush(), SNS_SUCCESS);
	ASSERT_EQ(c.setParameter(34, 12, true), 0);

	// An ASSERT inside fillUp only leaves fillUp; this wrapper also stops the test, which would
	// otherwise flush with room to spare.
	ASSERT_NO_FATAL_FAILURE(fillUp());
	quietly([&] { EXPECT_EQ(c.flush(), SNS_FLUSH_NOT_WRITTEN); });
	EXPECT_EQ(savedValue(34), 71);
	// One record per key shows that the old file is still whole and was not truncated by the
	// failed attempt.
	EXPECT_EQ(readSchemeFile(schemePath(0)).size(), Access::keyValSum(c));
	EXPECT_EQ(temporariesIn(kParameterDir), std::vector<std::string>{});

	freeUp();
	EXPECT_EQ(c.flush(), SNS_SUCCESS);
	EXPECT_EQ(savedValue(34), 12);
}

} // namespace
