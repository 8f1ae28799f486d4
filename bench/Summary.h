// Console output of the benchmarks, and a table of each figure beside its
// reference, measured in the same run, with the targets.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

/// One benchmark's figures: real time per iteration and the counters.
struct Figures {
	double ns = 0;
	std::map<std::string, double> counters;
	double counter(const std::string &name) const;
};

/// Passes every run to the console and keeps its figures by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
	explicit CollectingReporter(OutputOptions options) : ConsoleReporter(options) { }
	void ReportRuns(const std::vector<Run> &runs) override;
	/// Per benchmark, the repetition of median time.
	std::map<std::string, Figures> figures() const;

private:
	std::map<std::string, std::vector<Figures>> m_runs;
};

/// Writes the table of ratios and targets (Markdown) for the figures collected.
/// \a largestStyle names the image whose merged style is the largest.
void writeSummary(std::ostream &out, const std::map<std::string, Figures> &figures,
		  const std::string &largestStyle);

} // namespace bench
