// Figures of every round, and a table of each figure beside its reference measured
// next to it in the same round, with the targets.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

/// One benchmark's figures in one round: CPU time per call, its reference's when
/// paired with one, and the counters.
struct Figures {
	double ns = 0;
	double refNs = 0;
	std::map<std::string, double> counters;
	double counter(const std::string &name) const;
};

/// The figures of one round by benchmark name.
using Round = std::map<std::string, Figures>;

/// Passes every run to the console and keeps its figures by round and name.
class RoundsReporter : public benchmark::ConsoleReporter
{
public:
	explicit RoundsReporter(OutputOptions options) : ConsoleReporter(options) { }
	/// The runs reported from now on belong to a new round.
	void beginRound() { m_rounds.emplace_back(); }
	void ReportRuns(const std::vector<Run> &runs) override;
	const std::vector<Round> &rounds() const { return m_rounds; }

private:
	std::vector<Round> m_rounds;
};

/// The suffix of the run that times a figure's operation with the existence tests of
/// the switch file answered without a look-up in the host file system.
inline constexpr const char *kWithoutLookups = "/without_lookups";

/// What a figure is set beside.
enum class Reference {
	None, ///< the unit itself
	Floor, ///< its existence tests and IA calls, run bare
	Bench, ///< other work, named by the row's label
};

/// One line of the table.
struct Row {
	std::string name;
	Reference reference;
	std::string referenceLabel; ///< for Reference::Bench
	double limit; ///< greatest ratio allowed; 0 when the figure is only reported
	bool noAlloc; ///< the target allows no heap block
	bool onlyExists; ///< the target allows no file operation but existence tests
};

/// Writes the table (Markdown) of \a rows: per figure the median CPU time and counts
/// over the rounds, its reference's median, and the median of the ratios taken
/// round by round. The unit row exists/missing sets the "x exists" column; for
/// figures beside a bench reference, the run with kWithoutLookups gives the
/// "beyond exists" ratio.
void writeSummary(std::ostream &out, const std::vector<Round> &rounds,
		  const std::vector<Row> &rows);

} // namespace bench
