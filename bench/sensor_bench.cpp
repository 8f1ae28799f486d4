// Benchmarks of the controller's operations, each beside the cost it cannot go
// below: the existence tests of its trace points with its IA calls, or the bare
// TinyXML work on the same text. Each runs in alternating batches with its
// reference, once per round, and the ratios are taken round by round.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "bench/BenchDevice.h"
#include "bench/ControllerAccess.h"
#include "bench/OpCounters.h"
#include "bench/Paired.h"
#include "bench/Summary.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "platform/KRFile.h"
#include "platform/ia.h"
#include "sim/sim.h"

namespace {

using bench::BenchDevice;
using bench::ImageChannel;
using bench::OpCounters;

constexpr ImageChannel kIpc = bench::kImages[0];
/// A key of the generic handler: IA command 34.
constexpr int kPlainKey = KEY_BRIGHTNESS;
constexpr u32 kSchemeModeKey = KEY_SCHEME_MODE;
/// Rounds unless --rounds=N says otherwise.
constexpr int kDefaultRounds = 5;
using bench::Op;
using bench::Reference;

/// Writes to a file descriptor: the benchmark's own output while the library's
/// console trace goes to /dev/null.
class FdBuf : public std::streambuf
{
public:
	explicit FdBuf(int fd) : m_fd(fd) { }

protected:
	int overflow(int c) override
	{
		if (c == EOF)
			return 0;
		const char ch = static_cast<char>(c);
		return ::write(m_fd, &ch, 1) == 1 ? c : EOF;
	}
	std::streamsize xsputn(const char *data, std::streamsize size) override
	{
		std::streamsize done = 0;
		while (done < size) {
			const ssize_t n
				= ::write(m_fd, data + done, static_cast<size_t>(size - done));
			if (n <= 0)
				break;
			done += n;
		}
		return done;
	}

private:
	int m_fd;
};

int currentValue(ISensorController &c, int key)
{
	int value = 0;
	c.getParameter(key, value);
	return value;
}

/// Entries of the ipc image's scheme that a set may change without turning an
/// automation on: every key but the scheme mode and its time window.
std::vector<KeyVal> settableEntries(ISensorController &c)
{
	std::vector<KeyVal> out;
	const u32 n = Access::keyValSum(c);
	const KeyVal *scheme = Access::scheme(c, 0);
	for (u32 i = 0; i < n; ++i)
		if (scheme[i].key < KEY_SCHEME_MODE || scheme[i].key > KEY_SCHEME_END_MIN)
			out.push_back(scheme[i]);
	return out;
}

/// Runs \a op beside its floor, counted from two calls of it made first.
void runBesideFloor(benchmark::State &state, const Op &op)
{
	const bench::FloorCounts counts = bench::countFloor(op);
	bench::runPaired(state, op, bench::floorOp(counts, kIpc.channel - 1),
			 bench::batchFor(counts.ns));
}

void BM_ExistsMissing(benchmark::State &state)
{
	BenchDevice device(kIpc);
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(KRFile::exists(kSwitchFile));
	counters.report(state);
}

void BM_IaSetBare(benchmark::State &state)
{
	BenchDevice device(kIpc);
	int value = currentValue(device.controller(), kPlainKey);
	OpCounters counters;
	for (auto _ : state) {
		value ^= 1;
		benchmark::DoNotOptimize(ia_ioctrl_v2(kIpc.channel - 1,
						      static_cast<ia_cmd_e>(kPlainKey),
						      IA_CMD_OPT_SET, &value));
	}
	counters.report(state);
}

void setPlainOn(BenchDevice &device, benchmark::State &state)
{
	ISensorController &c = device.controller();
	int value = currentValue(c, kPlainKey);
	int result = 0;
	runBesideFloor(state, [&] {
		value ^= 1;
		result |= c.setParameter(kPlainKey, value, true);
	});
	if (result != 0 || currentValue(c, kPlainKey) != value)
		state.SkipWithError("setParameter failed");
}

void BM_SetPlain(benchmark::State &state)
{
	BenchDevice device(kIpc);
	setPlainOn(device, state);
}

/// The plain set with the simulator's journal line built and written to its file.
void BM_SetPlainJournalFile(benchmark::State &state)
{
	BenchDevice device(kIpc);
	sim::setJournalMode(sim::JournalMode::File);
	setPlainOn(device, state);
	sim::setJournalMode(sim::JournalMode::Off);
}

void BM_SetSkipped(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	const int value = currentValue(c, kPlainKey);
	const uint64_t iaBefore = sim::iaCalls();
	runBesideFloor(state,
		       [&] { benchmark::DoNotOptimize(c.setParameter(kPlainKey, value, true)); });
	if (sim::iaCalls() != iaBefore)
		state.SkipWithError("the value in effect was sent again");
}

/// The pair text of \a entries, each value with its lowest bit set or cleared.
std::string pairText(const std::vector<KeyVal> &entries, bool lowBit)
{
	std::string text;
	for (const KeyVal &e : entries) {
		const int value = static_cast<int>((e.value & ~1u) | (lowBit ? 1u : 0u));
		text.append("(").append(std::to_string(e.key)).append(",");
		text.append(std::to_string(value)).append(")");
	}
	return text;
}

/// A text set of \a pairs pairs, each of which changes its value, so every pair is sent.
void BM_SetPairs(benchmark::State &state, size_t pairs)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	std::vector<KeyVal> entries = settableEntries(c);
	if (entries.size() < pairs) {
		state.SkipWithError("the scheme holds fewer entries");
		return;
	}
	entries.resize(pairs);
	const std::string texts[2] = { pairText(entries, false), pairText(entries, true) };
	c.setParameters(texts[1], true);
	int result = 0;
	size_t next = 0;
	runBesideFloor(state, [&] {
		result |= c.setParameters(texts[next], true);
		next ^= 1;
	});
	state.counters["pairs"] = static_cast<double>(pairs);
	if (result != 0)
		state.SkipWithError("setParameters failed");
}

void BM_GetCached(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	int value = 0;
	runBesideFloor(state, [&] { benchmark::DoNotOptimize(c.getParameter(kPlainKey, value)); });
}

/// Scheme 0 in effect, no automation, and scheme 1 equal to scheme 0 but for the
/// first \a differing entries of settableEntries (their values flipped in the lowest bit).
void prepareSchemes(ISensorController &c, size_t differing)
{
	c.setParamScheme(0);
	const u32 n = Access::keyValSum(c);
	KeyVal *day = Access::scheme(c, 0);
	KeyVal *night = Access::scheme(c, 1);
	size_t flipped = 0;
	for (u32 i = 0; i < n; ++i) {
		const bool modeKey
			= day[i].key >= KEY_SCHEME_MODE && day[i].key <= KEY_SCHEME_END_MIN;
		if (day[i].key == kSchemeModeKey)
			day[i].value = 0;
		night[i] = day[i];
		if (!modeKey && flipped < differing) {
			night[i].value ^= 1;
			++flipped;
		}
	}
	Access::setDayNightMode(c, false);
	Access::setScheduleMode(c, false);
}

void BM_Switch(benchmark::State &state, size_t differing)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	if (settableEntries(c).size() < differing) {
		state.SkipWithError("the scheme holds fewer entries");
		return;
	}
	prepareSchemes(c, differing);
	int next = 1;
	bool ok = true;
	runBesideFloor(state, [&] {
		ok &= c.setParamScheme(next);
		next ^= 1;
	});
	state.counters["entries"] = Access::keyValSum(c);
	if (!ok)
		state.SkipWithError("setParamScheme failed");
}

void BM_GetAll(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	std::string out;
	runBesideFloor(state, [&] { benchmark::DoNotOptimize(c.getAllParameters(out)); });
}

void BM_GetTen(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	std::string ids = "(";
	for (u32 i = 0; i < 10 && i < Access::keyValSum(c); ++i)
		ids.append(i ? "," : "").append(std::to_string(Access::scheme(c, 0)[i].key));
	ids += ")";
	std::string out;
	runBesideFloor(state, [&] { benchmark::DoNotOptimize(c.getParameters(ids, out)); });
}

/// Runs idle automation passes; \a dayNight picks the rule, else the schedule.
void runIdlePasses(benchmark::State &state, bool dayNight)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	c.setParamMode(1);
	sim::ispSetNight(kIpc.channel - 1, false);
	sim::setLocalTime(12, 0);
	Access::setDayNightMode(c, dayNight);
	Access::setScheduleMode(c, !dayNight);
	int scheme = 0;
	int schedule = 0;
	if (!dayNight)
		c.judgeCurScheme(scheme, schedule);
	c.setParamScheme(scheme);
	const uint64_t iaBefore = sim::iaCalls();
	runBesideFloor(state, [&] { benchmark::DoNotOptimize(c.sensorThread()); });
	int after = -1;
	c.getParamScheme(after);
	if (after != scheme || (!dayNight && sim::iaCalls() != iaBefore))
		state.SkipWithError("the pass was not idle");
	sim::useRealTime();
}

void BM_IdleDayNight(benchmark::State &state)
{
	runIdlePasses(state, true);
}

void BM_IdleSchedule(benchmark::State &state)
{
	runIdlePasses(state, false);
}

/// TinyXML alone: parse \a text and print it into a string.
std::string parseAndPrint(const char *text)
{
	TiXmlDocument doc;
	doc.Parse(text, nullptr, TIXML_ENCODING_UTF8);
	TiXmlPrinter printer;
	doc.Accept(&printer);
	return printer.Str();
}

/// With \a on, the existence tests of the switch file are answered without a look-up
/// in the host file system from now on: what is left is the library's own work.
void answerSwitchTestsWithoutLookup(bool on)
{
	if (on)
		sim::answerMissingWithoutLookup(kSwitchFile);
}

/// getUIStyleFile beside TinyXML's parse and print of the same merged text.
void BM_Style(benchmark::State &state, ImageChannel image, bool withoutLookups)
{
	BenchDevice device(image);
	answerSwitchTestsWithoutLookup(withoutLookups);
	ISensorController &c = device.controller();
	const std::string merged = Access::sysConf(c).szUIStyle;
	bench::runPaired(
		state, [&] { benchmark::DoNotOptimize(c.getUIStyleFile()); },
		[&] { benchmark::DoNotOptimize(parseAndPrint(merged.c_str())); }, 1);
}

/// TinyXML alone on the files init reads: load and parse the style and the
/// diversity file, and print the style.
Op bareInitFiles(const BenchDevice &device, const ImageChannel &image)
{
	const std::string family = image.styleFamily;
	const std::string style
		= device.hostPath("/hd1/moduleConfig/sensorConfig/style/Style" + family + ".xml");
	const std::string diversity = device.hostPath(
		"/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity" + family + ".xml");
	return [style, diversity] {
		TiXmlDocument styleDoc(style.c_str());
		TiXmlDocument diversityDoc(diversity.c_str());
		bool loaded = styleDoc.LoadFile() && diversityDoc.LoadFile();
		TiXmlPrinter printer;
		styleDoc.Accept(&printer);
		benchmark::DoNotOptimize(loaded);
		benchmark::DoNotOptimize(printer.CStr());
	};
}

/// The start-up operations measured beside the bare work on the files init reads.
enum class StartUp {
	Init, ///< init alone, the uinit before it untimed
	/// A factory reset: the factory set applied, the parameter files removed, uinit, init.
	Reset,
};

template <StartUp kind>
void BM_StartUp(benchmark::State &state, ImageChannel image, bool withoutLookups)
{
	BenchDevice device(image);
	answerSwitchTestsWithoutLookup(withoutLookups);
	ISensorController &c = device.controller();
	bool ok = true;
	const bench::Op figure = kind == StartUp::Init
		? bench::Op([&] { ok &= c.init(device.module()); })
		: bench::Op([&] { ok &= c.resetParameters(); });
	const bench::Op prepare = kind == StartUp::Init ? bench::Op([&] { c.uinit(); }) : nullptr;
	bench::runPaired(state, figure, bareInitFiles(device, image), 1, prepare);
	if (!ok)
		state.SkipWithError(kind == StartUp::Init ? "init failed"
							  : "resetParameters failed");
}

/// Set sizes measured, in pairs, and the numbers of keys a measured switch changes.
constexpr size_t kPairCounts[] = { 1, 2, 8, 32, 65 };
constexpr size_t kDifferingKeys[] = { 1, 8, 32, 65 };

template <typename Run, typename... Args>
void registerTimed(const std::string &name, Run run, Args... args)
{
	benchmark::RegisterBenchmark(name.c_str(), run, args...)->UseManualTime();
}

/// Registers every benchmark and returns the table rows with their targets.
std::vector<bench::Row> registerBenchmarks()
{
	constexpr double kSetLimit = 1.1;
	std::vector<bench::Row> rows;
	auto floorRow = [&](const std::string &name, auto run, double limit, bool noAlloc,
			    bool onlyExists) {
		registerTimed(name, run);
		rows.push_back({ name, Reference::Floor, "", limit, noAlloc, onlyExists });
	};
	benchmark::RegisterBenchmark("exists/missing", BM_ExistsMissing)->MeasureProcessCPUTime();
	benchmark::RegisterBenchmark("ia_ioctrl_v2/set", BM_IaSetBare)->MeasureProcessCPUTime();
	rows.push_back({ "exists/missing", Reference::None, "", 0, false, false });
	rows.push_back({ "ia_ioctrl_v2/set", Reference::None, "", 0, false, false });
	floorRow("setParameter/plain", BM_SetPlain, kSetLimit, true, true);
	floorRow("setParameter/plain_journal_file", BM_SetPlainJournalFile, 0, false, false);
	floorRow("setParameter/skipped", BM_SetSkipped, kSetLimit, true, true);
	for (size_t pairs : kPairCounts) {
		const std::string name = "setParameters/pairs_" + std::to_string(pairs);
		registerTimed(name, BM_SetPairs, pairs);
		rows.push_back({ name, Reference::Floor, "", kSetLimit, false, true });
	}
	floorRow("getParameter/cached", BM_GetCached, 0, true, true);
	for (size_t keys : kDifferingKeys) {
		const std::string name = "setParamScheme/differing_" + std::to_string(keys);
		registerTimed(name, BM_Switch, keys);
		rows.push_back({ name, Reference::Floor, "", kSetLimit, false, true });
	}
	floorRow("getAllParameters", BM_GetAll, 0, false, false);
	floorRow("getParameters/ten_keys", BM_GetTen, 0, false, false);
	floorRow("sensorThread/idle_day_night", BM_IdleDayNight, 0, true, false);
	floorRow("sensorThread/idle_schedule", BM_IdleSchedule, 0, true, false);
	// Each figure beside TinyXML runs a second time without look-ups of the switch file.
	auto besideTinyXml = [&](const std::string &name, auto run, const ImageChannel &image,
				 const std::string &label, double limit) {
		registerTimed(name, run, image, false);
		registerTimed(name + bench::kWithoutLookups, run, image, true);
		rows.push_back({ name, Reference::Bench, label, limit, false, false });
	};
	for (const ImageChannel &image : bench::kImages)
		besideTinyXml("getUIStyleFile/" + bench::labelOf(image), BM_Style, image,
			      "TinyXML parse + print of its text", 1.1);
	for (const ImageChannel &image : bench::kImages) {
		const std::string label = bench::labelOf(image);
		const std::string bare = "TinyXML load + print of its files";
		besideTinyXml("init/" + label, BM_StartUp<StartUp::Init>, image, bare, 1.8);
		besideTinyXml("reset/" + label, BM_StartUp<StartUp::Reset>, image, bare, 2.0);
	}
	return rows;
}

/// Takes "--rounds=N" out of the arguments; \a fallback when absent.
int takeRounds(int &argc, char **argv, int fallback)
{
	int rounds = fallback;
	int kept = 1;
	for (int i = 1; i < argc; ++i) {
		if (std::strncmp(argv[i], "--rounds=", 9) == 0)
			rounds = std::max(1, std::atoi(argv[i] + 9));
		else
			argv[kept++] = argv[i];
	}
	argc = kept;
	return rounds;
}

} // namespace

int main(int argc, char **argv)
{
	// The library prints to standard output by design; the figures go to the
	// original standard output, the library's text to /dev/null.
	const int figuresFd = ::dup(STDOUT_FILENO);
	if (figuresFd < 0 || !std::freopen("/dev/null", "w", stdout)) {
		std::perror("sensor_bench");
		return 1;
	}
	FdBuf figuresBuf(figuresFd);
	std::ostream figures(&figuresBuf);

	const int rounds = takeRounds(argc, argv, kDefaultRounds);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	const std::vector<bench::Row> rows = registerBenchmarks();

	bench::RoundsReporter reporter(::isatty(figuresFd)
					       ? benchmark::ConsoleReporter::OO_ColorTabular
					       : benchmark::ConsoleReporter::OO_Tabular);
	reporter.SetOutputStream(&figures);
	reporter.SetErrorStream(&std::cerr);
	for (int round = 1; round <= rounds; ++round) {
		figures << "\nRound " << round << " of " << rounds << "\n";
		reporter.beginRound();
		benchmark::RunSpecifiedBenchmarks(&reporter);
	}
	figures << "\nDevice folders in " << bench::deviceFolder() << " ("
		<< bench::deviceFolderFileSystem() << "); times are CPU time of the process.\n";
	bench::writeSummary(figures, reporter.rounds(), rows);
	benchmark::Shutdown();
	return 0;
}
