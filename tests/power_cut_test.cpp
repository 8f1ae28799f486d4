// Power cuts after every byte count of a write during flush and during the
// creation of scheme files in init, at each removal and along the writes of a
// factory reset and of a start after an upgrade, at the start, middle and end of
// the merged style's write in a plain start, before each sync, rename and directory sync of
// those replacements, and once the action is over; the controller restarts on the
// same device directory after each cut.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/SensorFile.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "support/Sanitizers.h"

namespace fs = std::filesystem;

namespace {

// Every byte count natively and under AddressSanitizer; thinned where each
// restart is slow (the steps are prime to the 8-byte record).
#if defined(SENSOR_EMULATED)
constexpr long kCutStep = 9;
#elif defined(SENSOR_UNDER_TSAN)
constexpr long kCutStep = 3;
#else
constexpr long kCutStep = 1;
#endif

constexpr const char *kStampPath = "/mnt/mtd/code/config_file/snsversion.cfg";
constexpr const char *kParameterDir = "mnt/mtd/code/config_file";

/// Values the user sets and flushes into scheme 0 before the cuts.
constexpr KeyVal kUserValues[] = { { 34, 71 }, { 2337, 12 }, { 2353, 93 } };
/// Values set after that, which the flush under test saves.
constexpr KeyVal kNewValues[] = { { 34, 5 }, { 2321, 88 } };

enum class Scenario { Flush, Creation, Start, Reset, Upgrade };

/// One cut: during a write (the bytes of it that reach the flash), just before
/// a sync, rename or directory sync, or after the action has returned. The
/// call is counted from the first of its kind in the scenario's action.
struct CutPoint {
	sim::FileCall call;
	unsigned long index;
	long bytes = 0;
	bool afterAction = false;

	std::string describe() const
	{
		static const char *const names[]
			= { "open", "write", "sync", "rename", "directory sync", "remove" };
		if (afterAction)
			return "cut after the action";
		std::string text
			= std::string("cut at ") + names[int(call)] + " " + std::to_string(index);
		return call == sim::FileCall::Write ? text + " byte " + std::to_string(bytes)
						    : text;
	}
};

/// Content of each scheme file, by device path; absent files are left out.
using Files = std::map<std::string, std::string>;

void copyTree(const fs::path &from, const fs::path &to)
{
	std::error_code error;
	fs::remove_all(to, error);
	fs::copy(from, to, fs::copy_options::recursive);
}

class power_cut : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		m_golden = fs::path(hostDir()).string() + "-golden";
		m_workers = makeWorkerBase();
	}

	void TearDown() override
	{
		ControllerFixture::TearDown();
		std::error_code error;
		fs::remove_all(m_golden, error);
		if (!m_workers.empty())
			fs::remove_all(m_workers, error);
	}

	/// First boot on \a kind, then the user's values flushed into scheme 0.
	void prepareUserDevice(const std::string &kind)
	{
		useImage(kind);
		m_bThermal = kind == "thermal";
		m_module = imageModule();
		ISensorController &c = start(m_module);
		for (const KeyVal &kv : kUserValues)
			ASSERT_EQ(c.setParameter(int(kv.key), int(kv.value), true), 0);
		ASSERT_EQ(c.flush(), 0);
		int current = -1;
		ASSERT_TRUE(c.getParamScheme(current));
		m_nUserScheme = u32(current);
		m_nKeyValSum = Access::keyValSum(c);
		m_nSchemeSum = Access::schemeSum(c);
		c.uinit();
		const std::vector<KeyVal> saved = readSchemeFile(schemePaths()[m_nUserScheme]);
		ASSERT_EQ(valueOf(saved, kUserValues[0].key), long(kUserValues[0].value)) << kind;
		for (const KeyVal &kv : kUserValues)
			if (valueOf(saved, kv.key) != -1) {
				ASSERT_EQ(valueOf(saved, kv.key), long(kv.value))
					<< kind << " key " << kv.key;
			}
	}

	/// Keeps the device directory as the state every cut starts from.
	void keepAsGolden()
	{
		sim::setDeviceRoot("");
		copyTree(hostDir(), m_golden);
		sim::setDeviceRoot(hostDir());
		sim::setManualWaits(true);
		m_goldenFiles = schemeFiles(m_golden);
	}

	/// Runs the scenario's action on a fresh copy of the golden state without
	/// a cut: the files it leaves and the number of writes it makes.
	Files dryRun(Scenario scenario, unsigned long &writes)
	{
		sim::FileStats stats;
		const Files files = dryRun(scenario, stats);
		writes = stats.writes;
		return files;
	}

	/// As above, with the counts of every file call of the action.
	Files dryRun(Scenario scenario, sim::FileStats &stats)
	{
		sim::setDeviceRoot("");
		copyTree(m_golden, hostDir());
		sim::setDeviceRoot(hostDir());
		sim::setManualWaits(true);
		std::unique_ptr<ISensorController> c = newController();
		if (scenario == Scenario::Flush)
			prepareFlush(*c);
		else if (scenario == Scenario::Reset)
			c->init(m_module);
		sim::resetFileStats();
		act(scenario, *c);
		stats = sim::fileStats();
		c->uinit();
		return schemeFiles(hostDir());
	}

	/// Waits until the scheme thread sits in its wait, holding no lock.
	static void awaitParkedThread()
	{
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (sim::blockedWaits() == 0 && std::chrono::steady_clock::now() < limit)
			std::this_thread::sleep_for(std::chrono::microseconds(50));
	}

	std::unique_ptr<ISensorController> newController() const
	{
		auto c = std::make_unique<ISensorController>();
		c->setChannelID(1);
		c->setVideoStreamModule(&sim::videoStream());
		return c;
	}

	void prepareFlush(ISensorController &c) const
	{
		c.init(m_module);
		for (const KeyVal &kv : kNewValues)
			c.setParameter(int(kv.key), int(kv.value), true);
	}

	void act(Scenario scenario, ISensorController &c) const
	{
		if (scenario == Scenario::Flush)
			c.flush();
		else if (scenario == Scenario::Reset)
			c.resetParameters();
		else
			c.init(m_module);
	}

	std::vector<std::string> schemePaths() const
	{
		std::vector<std::string> paths;
		for (u32 s = 0; s < m_nSchemeSum; ++s)
			paths.push_back(schemePath(int(s), m_bThermal));
		return paths;
	}

	Files schemeFiles(const fs::path &root) const
	{
		Files files;
		for (const std::string &path : schemePaths()) {
			const fs::path host = root / path.substr(1);
			if (fs::exists(host))
				files[path] = readHostFile(host);
		}
		return files;
	}

	static constexpr int kMaxWorkers = 8;

	/// The workers' device directories live in memory when the host has a
	/// tmpfs: every cut syncs files, which is slow on a disk.
	static fs::path makeWorkerBase()
	{
		std::error_code error;
		const fs::path shm("/dev/shm");
		const fs::path base = fs::is_directory(shm, error) && access(shm.c_str(), W_OK) == 0
			? shm
			: fs::temp_directory_path();
		std::string pattern = (base / "sensorcut-XXXXXX").string();
		return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
	}

	fs::path workerDir(int w) const { return m_workers / ("w" + std::to_string(w)); }

	/// Cuts at every point, spread over worker processes; returns the failures.
	/// \a before and \a after are the files before and after an uncut action.
	std::vector<std::string> runCuts(Scenario scenario, const std::vector<CutPoint> &points,
					 const Files &before, const Files &after)
	{
		const int workers
			= std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxWorkers);
		sim::setDeviceRoot("");
		std::vector<pid_t> pids;
		for (int w = 0; w < workers; ++w) {
			const pid_t pid = fork();
			if (pid == 0) {
				std::vector<std::string> failures;
				for (size_t i = size_t(w); i < points.size(); i += size_t(workers))
					cutAndRestart(scenario, points[i], before, after, w,
						      failures);
				std::ofstream report(workerDir(w).string() + ".report");
				for (const std::string &failure : failures)
					report << failure << '\n';
				report.close();
				_exit(0);
			}
			pids.push_back(pid);
		}
		std::vector<std::string> failures;
		for (int w = 0; w < workers; ++w) {
			int status = 0;
			waitpid(pids[size_t(w)], &status, 0);
			if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
				failures.push_back("worker " + std::to_string(w) + " died");
			std::ifstream report(workerDir(w).string() + ".report");
			for (std::string line; std::getline(report, line);)
				failures.push_back(line);
			std::error_code error;
			fs::remove(workerDir(w).string() + ".report", error);
		}
		sim::setDeviceRoot(hostDir());
		sim::setManualWaits(true);
		return failures;
	}

	/// In a worker: cuts the power at \a point in a child, then restarts the
	/// controller on the directory the child left and checks the files.
	void cutAndRestart(Scenario scenario, const CutPoint &point, const Files &before,
			   const Files &after, int w, std::vector<std::string> &failures) const
	{
		const fs::path dir = workerDir(w);
		copyTree(m_golden, dir);
		sim::setDeviceRoot(dir.string());
		sim::setManualWaits(true);
		const std::string where = point.describe() + ": ";

		// A flush is cut in a child of a controller whose scheme thread is
		// parked; init is cut in a child that starts the controller itself.
		std::unique_ptr<ISensorController> running;
		if (scenario == Scenario::Flush) {
			running = newController();
			prepareFlush(*running);
			awaitParkedThread();
		}
		const pid_t pid = fork();
		if (pid == 0) {
			std::unique_ptr<ISensorController> c = running ? nullptr : newController();
			// A reset is cut in the child that started the controller: its
			// thread does not survive a fork.
			if (scenario == Scenario::Reset)
				c->init(m_module);
			if (point.afterAction) {
				act(scenario, running ? *running : *c);
				sim::powerCut();
			}
			if (point.call == sim::FileCall::Write)
				sim::crashAfterWriteBytes(point.bytes, point.index);
			else
				sim::failFileCall(point.call, sim::FileFault::PowerCut,
						  point.index);
			act(scenario, running ? *running : *c);
			_exit(0);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		if (running)
			running->uinit();
		running.reset();
		if (!WIFEXITED(status) || WEXITSTATUS(status) != sim::kCrashExitCode) {
			failures.push_back(where + "the power cut did not happen");
			return;
		}

		// Each file holds its old or its new content, whole, or is still absent.
		const Files cut = schemeFiles(dir);
		for (const auto &[path, bytes] : cut) {
			const auto old = before.find(path);
			const auto fresh = after.find(path);
			const bool isOld = old != before.end() && old->second == bytes;
			const bool isNew = fresh != after.end() && fresh->second == bytes;
			if (!isOld && !isNew)
				failures.push_back(where + path + " is torn ("
						   + std::to_string(bytes.size()) + " bytes)");
		}
		// What the action reported as saved survives the cut.
		if (point.afterAction && cut != after)
			failures.push_back(where + "a file the action saved is lost");

		std::unique_ptr<ISensorController> c = newController();
		sim::clearJournal();
		c->init(m_module);
		checkRestart(scenario, cut, after, where, failures);
		c->uinit();
		if (readHostFile(dir / std::string(kStampPath).substr(1)) != kStamp8)
			failures.push_back(where + "the stamp is not 8 after the restart");
		for (const auto &entry : fs::directory_iterator(dir / kParameterDir))
			if (entry.path().filename().string().find(".sns-tmp-") != std::string::npos)
				failures.push_back(where + "the restart left the temporary "
						   + entry.path().filename().string());
	}

	/// After the restart every file is whole; the user's scheme survives every cut.
	void checkRestart(Scenario scenario, const Files &cut, const Files &after,
			  const std::string &where, std::vector<std::string> &failures) const
	{
		const Files files = schemeFiles(sim::deviceRoot());
		const std::vector<std::string> paths = schemePaths();
		for (u32 s = 0; s < m_nSchemeSum; ++s) {
			const std::string &path = paths[s];
			const auto file = files.find(path);
			if (file == files.end() || file->second.size() != 8 * m_nKeyValSum) {
				failures.push_back(where + path
						   + " is not whole after the restart");
				continue;
			}
			// A file the cut left whole is not replaced by the restart, unless the
			// stamp still asks for the upgrade's wipe.
			const auto kept = cut.find(path);
			if (scenario != Scenario::Upgrade && kept != cut.end()
			    && kept->second != file->second)
				failures.push_back(where + path + " was rewritten by the restart");
			// A reset cut among its removals has the files it had not removed yet.
			if (scenario == Scenario::Reset && file->second != m_goldenFiles.at(path)
			    && file->second != after.at(path))
				failures.push_back(where + path
						   + " is neither the user's nor reset");
			else if (scenario != Scenario::Flush && scenario != Scenario::Reset
				 && after.at(path) != file->second)
				failures.push_back(where + path + " differs from an uncut start");
		}
		const std::string &user = paths[m_nUserScheme];
		const std::string now = files.count(user) ? files.at(user) : "";
		if (now != m_goldenFiles.at(user) && now != after.at(user))
			failures.push_back(where + "the user's scheme is lost");
	}

	/// Cut points: every byte count of each of the writes \a first .. \a last.
	/// With kCutStep above 1, every kCutStep-th count and the whole length;
	/// every offset within a record is still cut somewhere.
	static std::vector<CutPoint> everyByte(unsigned long first, unsigned long last, long length)
	{
		std::vector<CutPoint> points;
		for (unsigned long write = first; write <= last; ++write) {
			for (long bytes = 0; bytes < length; bytes += kCutStep)
				points.push_back({ sim::FileCall::Write, write, bytes });
			points.push_back({ sim::FileCall::Write, write, length });
		}
		return points;
	}

	/// Cuts at each of the first \a removals, then along the writes \a first .. \a last
	/// of \a length bytes, at offsets 37 apart (every offset within a record is
	/// still cut somewhere) and at the whole length.
	static std::vector<CutPoint> removalsAndWrites(unsigned long removals, unsigned long first,
						       unsigned long last, long length)
	{
		std::vector<CutPoint> points;
		for (unsigned long index = 0; index < removals; ++index)
			points.push_back({ sim::FileCall::Remove, index });
		for (unsigned long write = first; write <= last; ++write) {
			for (long bytes = 0; bytes < length; bytes += 37)
				points.push_back({ sim::FileCall::Write, write, bytes });
			points.push_back({ sim::FileCall::Write, write, length });
		}
		return points;
	}

	/// \a points, then cuts before every sync, rename and directory sync the
	/// action makes (\a stats of a dry run), and one after the action.
	static std::vector<CutPoint> withSteps(std::vector<CutPoint> points,
					       const sim::FileStats &stats)
	{
		const std::pair<sim::FileCall, uint64_t> steps[] = {
			{ sim::FileCall::Sync, stats.syncs },
			{ sim::FileCall::Rename, stats.renames },
			{ sim::FileCall::SyncDir, stats.dirSyncs },
		};
		for (const auto &[call, count] : steps)
			for (unsigned long index = 0; index < count; ++index)
				points.push_back({ call, index });
		points.push_back({ sim::FileCall::Write, 0, 0, true });
		return points;
	}

	void expectNoFailure(const char *what, const std::vector<CutPoint> &points,
			     const std::vector<std::string> &failures)
	{
		std::printf("power cut points tried (%s): %zu\n", what, points.size());
		std::string text;
		for (size_t i = 0; i < failures.size() && i < 20; ++i)
			text += failures[i] + "\n";
		EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first:\n" << text;
	}

	ModuleConfigure m_module;
	u32 m_nKeyValSum = 0;
	u32 m_nSchemeSum = 0;
	u32 m_nUserScheme = 0; ///< the scheme that holds the user's values
	bool m_bThermal = false; ///< the double-sensor device keeps the thermal names
	fs::path m_golden;
	fs::path m_workers;
	Files m_goldenFiles;
};

TEST_F(power_cut, FlushLeavesTheOldOrTheNewSchemeFile)
{
	ASSERT_NO_FATAL_FAILURE(prepareUserDevice("ipc"));
	keepAsGolden();
	sim::FileStats stats;
	const Files after = dryRun(Scenario::Flush, stats);
	ASSERT_EQ(stats.writes, 1u);
	ASSERT_NE(after.at(schemePaths()[0]), m_goldenFiles.at(schemePaths()[0]));

	const auto points = withSteps(everyByte(0, 0, long(8 * m_nKeyValSum)), stats);
	expectNoFailure("flush", points, runCuts(Scenario::Flush, points, m_goldenFiles, after));
}

TEST_F(power_cut, CreationOfMissingSchemeFilesKeepsTheUserScheme)
{
	ASSERT_NO_FATAL_FAILURE(prepareUserDevice("ipc"));
	ASSERT_GE(m_nSchemeSum, 3u);
	ASSERT_EQ(m_nUserScheme, 0u);
	unsigned long startWrites = 0;
	keepAsGolden();
	dryRun(Scenario::Start, startWrites);
	// The last two schemes lost their files: init creates them after the merged style.
	for (u32 s = m_nSchemeSum - 2; s < m_nSchemeSum; ++s)
		removeDeviceFile(schemePaths()[s]);
	keepAsGolden();
	sim::FileStats stats;
	const Files after = dryRun(Scenario::Creation, stats);
	const unsigned long writes = stats.writes;
	const unsigned long created = 2;
	ASSERT_EQ(writes, startWrites + created) << "init writes one file per missing scheme";
	ASSERT_EQ(after.size(), m_nSchemeSum);

	// The created files are the last writes of init.
	const unsigned long firstFile = writes - created;
	const auto points
		= withSteps(everyByte(firstFile, writes - 1, long(8 * m_nKeyValSum)), stats);
	expectNoFailure("scheme file creation", points,
			runCuts(Scenario::Creation, points, m_goldenFiles, after));
}

// A factory reset cut at any removal or along its writes leaves every file the user's
// or the factory one, whole, and one that has returned keeps every file reset.
TEST_F(power_cut, ResetLeavesEachFileTheUsersOrTheFactoryOne)
{
	ASSERT_NO_FATAL_FAILURE(prepareUserDevice("ipc"));
	keepAsGolden();
	sim::FileStats stats;
	const Files after = dryRun(Scenario::Reset, stats);
	ASSERT_EQ(stats.writes, 1u + m_nSchemeSum) << "the merged style, then one per scheme";
	ASSERT_NE(after.at(schemePaths()[0]), m_goldenFiles.at(schemePaths()[0]));

	const auto points = withSteps(
		removalsAndWrites(m_nSchemeSum, 1, m_nSchemeSum, long(8 * m_nKeyValSum)), stats);
	expectNoFailure("reset", points, runCuts(Scenario::Reset, points, m_goldenFiles, after));
}

// A start after an upgrade (stamp 7) cut at any removal, in either write of the stamp or
// along the new files ends, once restarted, on the factory files and stamp 8.
TEST_F(power_cut, UpgradeCutAnywhereEndsOnTheFactoryFiles)
{
	ASSERT_NO_FATAL_FAILURE(prepareUserDevice("ipc"));
	writeDeviceFile(kStampPath, std::string("\x07\0\0\0", 4));
	keepAsGolden();
	sim::FileStats stats;
	const Files after = dryRun(Scenario::Upgrade, stats);
	// The merged style, the stamp kept at 7 and then 8, and one file per scheme.
	ASSERT_EQ(stats.writes, 3u + m_nSchemeSum);
	ASSERT_NE(after.at(schemePaths()[0]), m_goldenFiles.at(schemePaths()[0]));

	std::vector<CutPoint> points
		= removalsAndWrites(m_nSchemeSum, 3, 2 + m_nSchemeSum, long(8 * m_nKeyValSum));
	for (unsigned long write = 1; write <= 2; ++write)
		for (long bytes = 0; bytes <= 4; ++bytes)
			points.push_back({ sim::FileCall::Write, write, bytes });
	points = withSteps(points, stats);
	expectNoFailure("upgrade", points,
			runCuts(Scenario::Upgrade, points, m_goldenFiles, after));
}

class power_cut_start : public power_cut, public ::testing::WithParamInterface<const char *>
{
};

// A start on whole files and a current stamp writes the merged style and nothing
// else: a cut anywhere in it keeps the user's schemes and the stamp.
TEST_P(power_cut_start, CutStartKeepsTheUserSchemesAndTheStamp)
{
	ASSERT_NO_FATAL_FAILURE(prepareUserDevice(GetParam()));
	keepAsGolden();
	ASSERT_EQ(readDeviceFile(kStampPath), kStamp8);
	sim::FileStats stats;
	const Files after = dryRun(Scenario::Start, stats);
	ASSERT_EQ(stats.writes, 1u) << "a start writes the merged style only";
	ASSERT_EQ(after, m_goldenFiles) << "a start with whole files rewrites none";
	ASSERT_EQ(readDeviceFile(kStampPath), kStamp8);

	const long merged = long(readDeviceFile("/tmp/merge_style.xml").size());
	std::vector<CutPoint> points;
	for (long bytes : { 0L, merged / 2, merged })
		points.push_back({ sim::FileCall::Write, 0, bytes });
	points = withSteps(points, stats);
	expectNoFailure("start", points, runCuts(Scenario::Start, points, m_goldenFiles, after));
}

INSTANTIATE_TEST_SUITE_P(Images, power_cut_start,
			 ::testing::Values("ipc", "dome", "thermal", "lpr"));

} // namespace
