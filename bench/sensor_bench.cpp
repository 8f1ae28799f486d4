// Benchmarks of the controller's operations, each beside the cost it cannot go
// below: the existence tests of its trace points, its IA calls, or the bare
// TinyXML work on the same text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "bench/BenchDevice.h"
#include "bench/ControllerAccess.h"
#include "bench/OpCounters.h"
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

void BM_SetPlainOn(BenchDevice &device, benchmark::State &state)
{
	ISensorController &c = device.controller();
	int value = currentValue(c, kPlainKey);
	int result = 0;
	OpCounters counters;
	for (auto _ : state) {
		value ^= 1;
		result |= c.setParameter(kPlainKey, value, true);
	}
	counters.report(state);
	if (result != 0 || currentValue(c, kPlainKey) != value)
		state.SkipWithError("setParameter failed");
}

void BM_SetPlain(benchmark::State &state)
{
	BenchDevice device(kIpc);
	BM_SetPlainOn(device, state);
}

/// The plain set with the simulator's journal line built and written to its file.
void BM_SetPlainJournalFile(benchmark::State &state)
{
	BenchDevice device(kIpc);
	sim::setJournalMode(sim::JournalMode::File);
	BM_SetPlainOn(device, state);
	sim::setJournalMode(sim::JournalMode::Off);
}

void BM_SetSkipped(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	const int value = currentValue(c, kPlainKey);
	const uint64_t iaBefore = sim::iaCalls();
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.setParameter(kPlainKey, value, true));
	counters.report(state);
	if (sim::iaCalls() != iaBefore)
		state.SkipWithError("the value in effect was sent again");
}

void BM_GetCached(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	int value = 0;
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.getParameter(kPlainKey, value));
	counters.report(state);
}

/// Scheme 0 in effect, no automation, and scheme 1 equal to scheme 0 but for
/// the keys \a differs picks (their values flipped in the lowest bit).
template <typename Pick> void prepareSchemes(ISensorController &c, Pick differs)
{
	c.setParamScheme(0);
	const u32 n = Access::keyValSum(c);
	KeyVal *day = Access::scheme(c, 0);
	KeyVal *night = Access::scheme(c, 1);
	for (u32 i = 0; i < n; ++i) {
		if (day[i].key == kSchemeModeKey)
			day[i].value = 0;
		night[i] = day[i];
		if (differs(day[i]))
			night[i].value ^= 1;
	}
	Access::setDayNightMode(c, false);
	Access::setScheduleMode(c, false);
}

template <typename Pick> void runSwitches(benchmark::State &state, Pick differs)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	prepareSchemes(c, differs);
	int next = 1;
	bool ok = true;
	OpCounters counters;
	for (auto _ : state) {
		ok &= c.setParamScheme(next);
		next ^= 1;
	}
	counters.report(state);
	state.counters["entries"] = Access::keyValSum(c);
	if (!ok)
		state.SkipWithError("setParamScheme failed");
}

void BM_SwitchOneKey(benchmark::State &state)
{
	runSwitches(state, [](const KeyVal &e) { return e.key == kPlainKey; });
}

void BM_SwitchEveryKey(benchmark::State &state)
{
	runSwitches(state, [](const KeyVal &) { return true; });
}

void BM_GetAll(benchmark::State &state)
{
	BenchDevice device(kIpc);
	ISensorController &c = device.controller();
	std::string out;
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.getAllParameters(out));
	counters.report(state);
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
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.getParameters(ids, out));
	counters.report(state);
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
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.sensorThread());
	counters.report(state);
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

void BM_Style(benchmark::State &state, ImageChannel image)
{
	BenchDevice device(image);
	ISensorController &c = device.controller();
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(c.getUIStyleFile());
	counters.report(state);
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

void BM_StyleBare(benchmark::State &state, ImageChannel image)
{
	BenchDevice device(image);
	const std::string merged = Access::sysConf(device.controller()).szUIStyle;
	OpCounters counters;
	for (auto _ : state)
		benchmark::DoNotOptimize(parseAndPrint(merged.c_str()));
	counters.report(state);
}

void BM_Init(benchmark::State &state, ImageChannel image)
{
	BenchDevice device(image);
	ISensorController &c = device.controller();
	c.uinit();
	bool ok = true;
	OpCounters counters;
	for (auto _ : state) {
		ok &= c.init(device.module());
		c.uinit();
	}
	counters.report(state);
	ok &= c.init(device.module());
	if (!ok)
		state.SkipWithError("init failed");
}

/// TinyXML alone on the files init reads: load and parse the style and the
/// diversity file, and print the style.
void BM_InitBare(benchmark::State &state, ImageChannel image)
{
	BenchDevice device(image);
	const std::string family = image.styleFamily;
	const std::string style
		= device.hostPath("/hd1/moduleConfig/sensorConfig/style/Style" + family + ".xml");
	const std::string diversity = device.hostPath(
		"/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity" + family + ".xml");
	OpCounters counters;
	for (auto _ : state) {
		TiXmlDocument styleDoc(style.c_str());
		TiXmlDocument diversityDoc(diversity.c_str());
		bool loaded = styleDoc.LoadFile() && diversityDoc.LoadFile();
		TiXmlPrinter printer;
		styleDoc.Accept(&printer);
		benchmark::DoNotOptimize(loaded);
		benchmark::DoNotOptimize(printer.CStr());
	}
	counters.report(state);
}

/// The image whose merged style is the largest.
std::string largestStyle()
{
	std::string best;
	std::size_t bestSize = 0;
	for (const ImageChannel &image : bench::kImages) {
		BenchDevice device(image);
		const char *style = Access::sysConf(device.controller()).szUIStyle;
		const std::size_t size = style ? std::strlen(style) : 0;
		if (size > bestSize) {
			bestSize = size;
			best = bench::labelOf(image);
		}
	}
	return best;
}

void registerBenchmarks()
{
	benchmark::RegisterBenchmark("exists/missing", BM_ExistsMissing);
	benchmark::RegisterBenchmark("ia_ioctrl_v2/set", BM_IaSetBare);
	benchmark::RegisterBenchmark("setParameter/plain", BM_SetPlain);
	benchmark::RegisterBenchmark("setParameter/plain_journal_file", BM_SetPlainJournalFile);
	benchmark::RegisterBenchmark("setParameter/skipped", BM_SetSkipped);
	benchmark::RegisterBenchmark("getParameter/cached", BM_GetCached);
	benchmark::RegisterBenchmark("setParamScheme/one_key", BM_SwitchOneKey);
	benchmark::RegisterBenchmark("setParamScheme/every_key", BM_SwitchEveryKey);
	benchmark::RegisterBenchmark("getAllParameters", BM_GetAll);
	benchmark::RegisterBenchmark("getParameters/ten_keys", BM_GetTen);
	benchmark::RegisterBenchmark("sensorThread/idle_day_night", BM_IdleDayNight);
	benchmark::RegisterBenchmark("sensorThread/idle_schedule", BM_IdleSchedule);
	for (const ImageChannel &image : bench::kImages) {
		const std::string label = bench::labelOf(image);
		benchmark::RegisterBenchmark(("getUIStyleFile/" + label).c_str(), BM_Style, image);
		benchmark::RegisterBenchmark(("tinyxml/parse_print/" + label).c_str(), BM_StyleBare,
					     image);
	}
	for (const ImageChannel &image : bench::kImages) {
		const std::string label = bench::labelOf(image);
		benchmark::RegisterBenchmark(("init_uinit/" + label).c_str(), BM_Init, image)
			->Unit(benchmark::kMicrosecond);
		benchmark::RegisterBenchmark(("tinyxml/init_files/" + label).c_str(), BM_InitBare,
					     image)
			->Unit(benchmark::kMicrosecond);
	}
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

	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	const std::string largest = largestStyle();
	registerBenchmarks();

	bench::CollectingReporter reporter(::isatty(figuresFd)
						   ? benchmark::ConsoleReporter::OO_ColorTabular
						   : benchmark::ConsoleReporter::OO_Tabular);
	reporter.SetOutputStream(&figures);
	reporter.SetErrorStream(&std::cerr);
	benchmark::RunSpecifiedBenchmarks(&reporter);
	bench::writeSummary(figures, reporter.figures(), largest);
	benchmark::Shutdown();
	return 0;
}
