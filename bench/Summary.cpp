// Table of each figure beside its reference, measured in the same run.
#include "bench/Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/BenchDevice.h"
#include "bench/OpCounters.h"

namespace bench {
namespace {

constexpr const char *kExistsBench = "exists/missing";
constexpr const char *kIaBench = "ia_ioctrl_v2/set";

/// What a figure is set beside.
enum class Reference {
	None, ///< the unit itself
	Floor, ///< its existence tests and IA calls, each at its own measured cost
	Bench, ///< another benchmark of the same run
};

struct Row {
	std::string name;
	Reference reference;
	std::string referenceBench; ///< for Reference::Bench
	double limit; ///< greatest ratio allowed; 0 when the figure is only reported
	bool noAlloc; ///< the target allows no heap block
	bool onlyExists; ///< the target allows no file operation but existence tests
};

std::vector<Row> rows(const std::string &largestStyle)
{
	std::vector<Row> out = {
		{ kExistsBench, Reference::None, "", 0, false, false },
		{ kIaBench, Reference::None, "", 0, false, false },
		{ "setParameter/plain", Reference::Floor, "", 1.5, true, true },
		{ "setParameter/plain_journal_file", Reference::Floor, "", 0, false, false },
		{ "setParameter/skipped", Reference::Floor, "", 0, true, true },
		{ "getParameter/cached", Reference::Floor, "", 0, true, true },
		{ "setParamScheme/one_key", Reference::Floor, "", 1.5, false, true },
		{ "setParamScheme/every_key", Reference::Floor, "", 1.5, false, true },
		{ "getAllParameters", Reference::Floor, "", 0, false, false },
		{ "getParameters/ten_keys", Reference::Floor, "", 0, false, false },
		{ "sensorThread/idle_day_night", Reference::Floor, "", 0, true, false },
		{ "sensorThread/idle_schedule", Reference::Floor, "", 0, true, false },
	};
	for (const ImageChannel &image : kImages) {
		const std::string label = labelOf(image);
		out.push_back({ "getUIStyleFile/" + label, Reference::Bench,
				"tinyxml/parse_print/" + label, label == largestStyle ? 1.5 : 0,
				false, false });
	}
	for (const ImageChannel &image : kImages) {
		const std::string label = labelOf(image);
		out.push_back({ "init_uinit/" + label, Reference::Bench,
				"tinyxml/init_files/" + label, 0, false, false });
	}
	return out;
}

std::string format(const char *fmt, double value)
{
	char text[64];
	std::snprintf(text, sizeof text, fmt, value);
	return text;
}

/// A per-iteration count: whole numbers as such, others with two decimals.
std::string count(double value)
{
	return std::fabs(value - std::round(value)) < 0.005 ? format("%.0f", value)
							    : format("%.2f", value);
}

/// True when \a perIteration over \a iterations makes less than one event.
bool none(double perIteration, double iterations)
{
	return perIteration * iterations < 0.5;
}

std::string verdict(const Row &row, const Figures &f, double ratio)
{
	std::string missed;
	if (row.limit > 0 && ratio == 0)
		missed += "no reference measured; ";
	if (row.limit > 0 && ratio > row.limit)
		missed += format("time %.2fx the limit", ratio / row.limit) + "; ";
	const double it = f.counter("iterations");
	if (row.noAlloc && !(none(f.counter(kNews), it) && none(f.counter(kMallocs), it)))
		missed += "heap blocks " + count(f.counter(kMallocs)) + "; ";
	if (row.onlyExists
	    && !(none(f.counter(kOpens), it) && none(f.counter(kReads), it)
		 && none(f.counter(kWrites), it)))
		missed += "file operations beyond existence tests; ";
	if (row.limit == 0 && !row.noAlloc && !row.onlyExists)
		return "reported";
	if (missed.empty())
		return "met";
	missed.resize(missed.size() - 2);
	return "MISSED: " + missed;
}

std::string referenceText(const Row &row, const Figures &f)
{
	switch (row.reference) {
	case Reference::Floor:
		return count(f.counter(kExists)) + " exists + " + count(f.counter(kIaCalls))
			+ " IA";
	case Reference::Bench:
		return row.referenceBench;
	default:
		return "-";
	}
}

} // namespace

double Figures::counter(const std::string &name) const
{
	auto found = counters.find(name);
	return found == counters.end() ? 0 : found->second;
}

void CollectingReporter::ReportRuns(const std::vector<Run> &runs)
{
	for (const Run &run : runs) {
		if (run.error_occurred || run.run_type != Run::RT_Iteration)
			continue;
		Figures f;
		f.ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)
			* 1e9;
		for (const auto &[name, counter] : run.counters)
			f.counters[name] = counter.value;
		f.counters["iterations"] = static_cast<double>(run.iterations);
		m_runs[run.benchmark_name()].push_back(f);
	}
	ConsoleReporter::ReportRuns(runs);
}

std::map<std::string, Figures> CollectingReporter::figures() const
{
	std::map<std::string, Figures> out;
	for (auto [name, runs] : m_runs) {
		std::sort(runs.begin(), runs.end(),
			  [](const Figures &a, const Figures &b) { return a.ns < b.ns; });
		out[name] = runs[runs.size() / 2];
	}
	return out;
}

void writeSummary(std::ostream &out, const std::map<std::string, Figures> &figures,
		  const std::string &largestStyle)
{
	auto exists = figures.find(kExistsBench);
	auto ia = figures.find(kIaBench);
	if (exists == figures.end() || ia == figures.end()) {
		out << "\n(no summary: run " << kExistsBench << " and " << kIaBench << " too)\n";
		return;
	}
	const double existsNs = exists->second.ns;
	const double iaNs = ia->second.ns;

	out << "\n| operation | ns | x exists | reference | ref ns | ratio | new | malloc | exists "
	       "| opens | reads | writes | IA calls | target |\n"
	    << "|---|--:|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
	for (const Row &row : rows(largestStyle)) {
		auto found = figures.find(row.name);
		if (found == figures.end())
			continue;
		const Figures &f = found->second;
		double refNs = 0;
		if (row.reference == Reference::Floor) {
			refNs = f.counter(kExists) * existsNs + f.counter(kIaCalls) * iaNs;
		} else if (row.reference == Reference::Bench) {
			auto ref = figures.find(row.referenceBench);
			refNs = ref == figures.end() ? 0 : ref->second.ns;
		}
		const double ratio = refNs > 0 ? f.ns / refNs : 0;
		out << "| " << row.name << " | " << format("%.0f", f.ns) << " | "
		    << format("%.1f", f.ns / existsNs) << " | " << referenceText(row, f) << " | "
		    << (refNs > 0 ? format("%.0f", refNs) : "-") << " | "
		    << (refNs > 0 ? format("%.2f", ratio) : "-") << " | " << count(f.counter(kNews))
		    << " | " << count(f.counter(kMallocs)) << " | " << count(f.counter(kExists))
		    << " | " << count(f.counter(kOpens)) << " | " << count(f.counter(kReads))
		    << " | " << count(f.counter(kWrites)) << " | " << count(f.counter(kIaCalls))
		    << " | " << (row.reference == Reference::None ? "-" : verdict(row, f, ratio))
		    << " |\n";
	}
	out << "\nLargest merged style: " << largestStyle << "\n";
}

} // namespace bench
