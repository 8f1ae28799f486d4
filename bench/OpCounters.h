// Per-iteration counts of heap blocks, file-layer operations and IA calls.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/AllocCounter.h"
#include "sim/sim.h"

namespace bench {

/// Counter names the benchmarks report, per iteration.
inline constexpr const char *kNews = "new";
inline constexpr const char *kMallocs = "malloc";
inline constexpr const char *kExists = "exists";
inline constexpr const char *kOpens = "opens";
inline constexpr const char *kReads = "reads";
inline constexpr const char *kWrites = "writes";
inline constexpr const char *kIaCalls = "ia";

/// Takes the counts when built; report() stores the differences per iteration.
class OpCounters
{
public:
	OpCounters() : m_alloc(allocCounts()), m_files(sim::fileStats()), m_nIa(sim::iaCalls()) { }

	void report(benchmark::State &state) const
	{
		const AllocCounts alloc = allocCounts();
		const sim::FileStats files = sim::fileStats();
		const uint64_t ia = sim::iaCalls();
		set(state, kNews, alloc.news - m_alloc.news);
		set(state, kMallocs, alloc.mallocs - m_alloc.mallocs);
		set(state, kExists, files.exists - m_files.exists);
		set(state, kOpens, files.opens - m_files.opens);
		set(state, kReads, files.reads - m_files.reads);
		set(state, kWrites, files.writes - m_files.writes);
		set(state, kIaCalls, ia - m_nIa);
	}

private:
	static void set(benchmark::State &state, const char *name, uint64_t total)
	{
		state.counters[name] = benchmark::Counter(static_cast<double>(total),
							  benchmark::Counter::kAvgIterations);
	}

	AllocCounts m_alloc;
	sim::FileStats m_files;
	uint64_t m_nIa;
};

} // namespace bench
