// Table of each figure beside its reference, ratios taken round by round.
#include "bench/Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/OpCounters.h"
#include "bench/Paired.h"

namespace bench {
namespace {

// Gathers benchmark results round by round and prints them as a Markdown table with a verdict per
// row. ReportRuns turns a run into nanoseconds per call and files it in the newest round under its
// plain name. writeSummary then looks up a row's name in the rounds through seriesOf, takes
// medians and lets verdict test the row's limits. A row's name must therefore equal the registered
// benchmark name. Ratios are formed within a round, so a change of machine speed between rounds
// affects both sides alike.
constexpr const char *kExistsBench = "exists/missing";

std::string format(const char *fmt, double value)
{
	char text[64];
	std::snprintf(text, sizeof text, fmt, value);
	return text;
}

/// A per-iteration count: whole numbers as such, others with two decimals.
std::string count(double value)
{
	// 0.005 is half of the last decimal printed: 3.004 becomes 3, while 2.5 becomes 2.50.
	return std::fabs(value - std::round(value)) < 0.005 ? format("%.0f", value)
							    : format("%.2f", value);
}

/// A benchmark's name without the suffix that its time measure adds.
std::string plainName(std::string name)
{
	// Turns exists/missing/process_time into exists/missing, the name the rows use. The length
	// test comes first because the subtraction would wrap on a shorter name.
	for (const std::string suffix : { "/process_time", "/manual_time" })
		if (name.size() > suffix.size()
		    && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
			name.resize(name.size() - suffix.size());
	return name;
}

// Takes a copy because sorting reorders it. 1, 2, 4, 8 gives 3, the mean of the middle two; an
// empty list gives 0.
double median(std::vector<double> values)
{
	if (values.empty())
		return 0;
	std::sort(values.begin(), values.end());
	const size_t mid = values.size() / 2;
	return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

/// True when \a perIteration over \a iterations makes less than one event.
bool none(double perIteration, double iterations)
{
	// Multiplies the average back to a total: 0.001 over 100 iterations is 0.1, so none, but over
	// 1000 it is one whole event.
	return perIteration * iterations < 0.5;
}

/// True when two rounds made the same file operations and IA calls, and heap
/// blocks within 1 % (an average over the iterations of a round).
bool sameCounts(const Figures &a, const Figures &b)
{
	for (const char *name : { kExists, kOpens, kReads, kWrites, kIaCalls })
		if (std::fabs(a.counter(name) - b.counter(name)) > 0.005)
			return false;
	for (const char *name : { kNews, kMallocs }) {
		const double most = std::max(a.counter(name), b.counter(name));
		// 200 and 201.5 blocks agree, as the allowance is 2.015; 10 and 11 do not, as it is 0.11.
		// The fixed 0.005 serves counts near zero.
		if (std::fabs(a.counter(name) - b.counter(name)) > std::max(0.005, most / 100))
			return false;
	}
	return true;
}

/// A figure's values over the rounds.
struct Series {
	std::vector<double> ns;
	std::vector<double> refNs;
	std::vector<double> ratios;
	const Figures *last = nullptr; ///< the counts of the last round
	bool countsSteady = true; ///< every round made the same counts
};

/// The series of the run \a name, set beside a reference of kind \a reference.
Series seriesOf(const std::string &name, Reference reference, const std::vector<Round> &rounds)
{
	Series s;
	for (const Round &round : rounds) {
		auto found = round.find(name);
		if (found == round.end())
			continue;
		const Figures &f = found->second;
		if (s.last && !sameCounts(*s.last, f))
			s.countsSteady = false;
		s.last = &f;
		s.ns.push_back(f.ns);
		// A floor of no existence test and no IA call is nothing to compare with.
		const bool emptyFloor = reference == Reference::Floor && f.counter(kExists) == 0
			&& f.counter(kIaCalls) == 0;
		if (reference != Reference::None && !emptyFloor && f.refNs > 0) {
			s.refNs.push_back(f.refNs);
			s.ratios.push_back(f.ns / f.refNs);
		}
	}
	return s;
}

// Needs s.last to be set, which writeSummary checks first. Time is judged by the median ratio,
// counts by the last round alone.
std::string verdict(const Row &row, const Series &s, double ratio)
{
	const Figures &f = *s.last;
	std::string missed;
	// Without ratios the median is 0 and would pass the limit below, so the absence is itself a
	// miss.
	if (row.limit > 0 && s.ratios.empty())
		missed += "no reference measured; ";
	if (row.limit > 0 && ratio > row.limit)
		missed += format("ratio above %.2f", row.limit) + "; ";
	const double it = f.counter("iterations");
	// Only the malloc count is printed, since blocks from operator new are included in it.
	if (row.noAlloc && !(none(f.counter(kNews), it) && none(f.counter(kMallocs), it)))
		missed += "heap blocks " + count(f.counter(kMallocs)) + "; ";
	if (row.onlyExists
	    && !(none(f.counter(kOpens), it) && none(f.counter(kReads), it)
		 && none(f.counter(kWrites), it)))
		missed += "file operations beyond existence tests; ";
	std::string target = format("%.2f", row.limit);
	// With no ratio limit and no count rule there is nothing to meet.
	if (row.limit == 0 && !row.noAlloc && !row.onlyExists)
		return "reported";
	if (missed.empty())
		return row.limit > 0 ? "met (" + target + ")" : "met";
	// Each reason ends in a semicolon and a space; this drops the last pair.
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
		return row.referenceLabel;
	default:
		return "-";
	}
}

/// For a figure beside a bench reference, the median ratio of its run with the
/// existence tests of the switch file answered without a look-up.
std::string beyondExists(const Row &row, const std::vector<Round> &rounds)
{
	if (row.reference != Reference::Bench)
		return "-";
	const Series s = seriesOf(row.name + kWithoutLookups, row.reference, rounds);
	return s.ratios.empty() ? "-" : format("%.2f", median(s.ratios));
}

double medianNs(const std::vector<Round> &rounds, const char *name)
{
	std::vector<double> ns;
	for (const Round &round : rounds)
		if (auto found = round.find(name); found != round.end())
			ns.push_back(found->second.ns);
	return median(ns);
}

} // namespace

double Figures::counter(const std::string &name) const
{
	// A missing counter reads as 0, which is how ReportRuns recognises a run without a batch.
	auto found = counters.find(name);
	return found == counters.end() ? 0 : found->second;
}

void RoundsReporter::ReportRuns(const std::vector<Run> &runs)
{
	// Results that arrive before beginRound still need a round to go into.
	if (m_rounds.empty())
		beginRound();
	for (const Run &run : runs) {
		// Failed runs and aggregates over repetitions are not stored; the console still shows
		// them.
		if (run.error_occurred || run.run_type != Run::RT_Iteration)
			continue;
		Figures f;
		for (const auto &[name, counter] : run.counters)
			f.counters[name] = counter.value;
		// Nanoseconds per time unit, despite the name: the multiplier is units per second, so
		// milliseconds give 1e9 / 1e3 = 1e6.
		const double seconds = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
		const double batch = f.counter(kBatch);
		if (batch > 0) {
			// A paired run: manual time of a batch, counts already per call.
			f.ns = run.GetAdjustedRealTime() * seconds / batch;
			f.refNs = f.counter(kRefNs);
			// Counts of a paired run are per call, so the iterations are stored as calls too;
			// none() multiplies the two.
			f.counters["iterations"] = static_cast<double>(run.iterations) * batch;
		} else {
			f.ns = run.GetAdjustedCPUTime() * seconds;
			f.counters["iterations"] = static_cast<double>(run.iterations);
		}
		// A repeated name within a round overwrites the earlier figures.
		m_rounds.back()[plainName(run.benchmark_name())] = f;
	}
	ConsoleReporter::ReportRuns(runs);
}

void writeSummary(std::ostream &out, const std::vector<Round> &rounds, const std::vector<Row> &rows)
{
	const double existsNs = medianNs(rounds, kExistsBench);
	out << "\n| operation | CPU ns | x exists | reference | ref CPU ns | ratio | ratio range "
	       "| beyond exists | new | malloc | exists | opens | reads | writes | IA calls | "
	       "target |\n"
	    << "|---|--:|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
	for (const Row &row : rows) {
		const Series s = seriesOf(row.name, row.reference, rounds);
		if (!s.last)
			continue;
		const Figures &f = *s.last;
		const double ns = median(s.ns);
		const double ratio = median(s.ratios);
		const auto [low, high] = std::minmax_element(s.ratios.begin(), s.ratios.end());
		out << "| " << row.name << " | " << format("%.0f", ns) << " | "
		    << (existsNs > 0 ? format("%.1f", ns / existsNs) : "-") << " | "
		    << referenceText(row, f) << " | "
		    << (s.refNs.empty() ? "-" : format("%.0f", median(s.refNs))) << " | "
		    << (s.ratios.empty() ? "-" : format("%.2f", ratio)) << " | "
		    << (s.ratios.empty() ? "-" : format("%.2f", *low) + "-" + format("%.2f", *high))
		    << " | " << beyondExists(row, rounds) << " | " << count(f.counter(kNews))
		    << " | " << count(f.counter(kMallocs)) << " | " << count(f.counter(kExists))
		    << " | " << count(f.counter(kOpens)) << " | " << count(f.counter(kReads))
		    << " | " << count(f.counter(kWrites)) << " | " << count(f.counter(kIaCalls))
		    << " | " << (row.reference == Reference::None ? "-" : verdict(row, s, ratio))
		    << (s.countsSteady ? "" : " (counts varied between rounds)") << " |\n";
	}
	out << "\n"
	    << rounds.size() << " rounds; ratio: the median of the ratios taken in each "
	    << "round, the figure and its reference run in alternating batches.\n";
}

} // namespace bench
