// An operation measured beside its reference in alternating batches.
#include "bench/Paired.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "bench/OpCounters.h"
#include "persistence/DevicePaths.h"
#include "platform/KRFile.h"
#include "platform/ia.h"
#include "sim/sim.h"

namespace bench {
namespace {

/// A key of the generic handler: IA command 34.
constexpr int kFloorCmd = 34;

// CPU time of all threads together: time spent blocked is left out, work on other threads is
// included.
double processCpuNs()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

/// Counts of the figure's calls only: the reference's and prepare's are left out.
class FigureCounts
{
public:
	// Takes the starting snapshot; end() adds the difference to the totals, so the pair can run
	// once per batch or once per call.
	void begin()
	{
		m_alloc = allocCounts();
		m_files = sim::fileStats();
		m_nIa = sim::iaCalls();
	}
	void end()
	{
		const AllocCounts alloc = allocCounts();
		const sim::FileStats files = sim::fileStats();
		m_total[0] += static_cast<double>(alloc.news - m_alloc.news);
		m_total[1] += static_cast<double>(alloc.mallocs - m_alloc.mallocs);
		m_total[2] += static_cast<double>(files.exists - m_files.exists);
		m_total[3] += static_cast<double>(files.opens - m_files.opens);
		m_total[4] += static_cast<double>(files.reads - m_files.reads);
		m_total[5] += static_cast<double>(files.writes - m_files.writes);
		m_total[6] += static_cast<double>(sim::iaCalls() - m_nIa);
	}
	void report(benchmark::State &state, double calls) const
	{
		// Must keep the order in which end() fills m_total, since the index alone links a name to
		// its total.
		const char *names[]
			= { kNews, kMallocs, kExists, kOpens, kReads, kWrites, kIaCalls };
		for (int i = 0; i < 7; ++i)
			state.counters[names[i]] = calls > 0 ? m_total[i] / calls : 0;
	}

private:
	AllocCounts m_alloc;
	sim::FileStats m_files;
	uint64_t m_nIa = 0;
	double m_total[7] = {};
};

} // namespace

// calls must be above zero, as it divides the results. If one of two calls makes an IA call, ia is
// 0.5.
FloorCounts countFloor(const Op &op, int calls)
{
	const uint64_t exists = sim::fileStats().exists;
	const uint64_t ia = sim::iaCalls();
	const double start = processCpuNs();
	for (int i = 0; i < calls; ++i)
		op();
	const double ns = (processCpuNs() - start) / calls;
	return { static_cast<double>(sim::fileStats().exists - exists) / calls,
		 static_cast<double>(sim::iaCalls() - ia) / calls, ns };
}

int batchFor(double callNs)
{
	constexpr double kBatchNs = 200e3;
	constexpr int kMostCalls = 256;
	// The clock did not advance, so there is nothing to divide by and the largest batch is used.
	if (callNs <= 0)
		return kMostCalls;
	// 1000 ns gives 200 calls, 100 ns is cut from 2000 to 256, and 500000 ns is raised from 0 to
	// 1.
	return std::clamp(static_cast<int>(kBatchNs / callNs), 1, kMostCalls);
}

Op floorOp(const FloorCounts &counts, int channel)
{
	struct Due {
		double exists = 0;
		double ia = 0;
		int value = 0;
	};
	// Shared, so that copies of the returned function carry on the same remainder.
	auto due = std::make_shared<Due>();
	return [counts, channel, due] {
		due->exists += counts.exists;
		// With 0.5 per call, the first call reaches 0.5, tests once and leaves -0.5; the second
		// reaches 0 and tests nothing. With 3, each call tests three times.
		for (; due->exists >= 0.5; due->exists -= 1)
			benchmark::DoNotOptimize(KRFile::exists(kSwitchFile));
		due->ia += counts.ia;
		for (; due->ia >= 0.5; due->ia -= 1) {
			// Flipped so that successive sets send different values.
			due->value ^= 1;
			benchmark::DoNotOptimize(ia_ioctrl_v2(channel,
							      static_cast<ia_cmd_e>(kFloorCmd),
							      IA_CMD_OPT_SET, &due->value));
		}
	};
}

void runPaired(benchmark::State &state, const Op &figure, const Op &reference, int batch,
	       const Op &prepare)
{
	double figureNs = 0;
	double referenceNs = 0;
	FigureCounts counts;
	bool figureFirst = true;
	// With prepare each call is timed alone; without, the batch as a whole.
	auto runFigure = [&] {
		if (!prepare)
			counts.begin();
		const double start = processCpuNs();
		for (int i = 0; i < batch; ++i) {
			if (!prepare) {
				figure();
				continue;
			}
			prepare();
			// The snapshots lie outside the two clock readings, so their cost is not part of the
			// figure's time.
			counts.begin();
			const double callStart = processCpuNs();
			figure();
			figureNs += processCpuNs() - callStart;
			counts.end();
		}
		if (!prepare) {
			figureNs += processCpuNs() - start;
			counts.end();
		}
	};
	auto runReference = [&] {
		const double start = processCpuNs();
		for (int i = 0; i < batch; ++i)
			reference();
		referenceNs += processCpuNs() - start;
	};
	for (auto _ : state) {
		const double before = figureNs;
		if (figureFirst) {
			runFigure();
			runReference();
		} else {
			runReference();
			runFigure();
		}
		// Swapping the order keeps either side from always running on the caches the other left
		// behind.
		figureFirst = !figureFirst;
		// figureNs runs on over the iterations, so the difference is this batch alone, given in
		// seconds: 200000 ns is 0.0002.
		state.SetIterationTime((figureNs - before) / 1e9);
	}
	const double calls = static_cast<double>(state.iterations()) * batch;
	// The counters are stored already divided by the calls: 1000 iterations of 200 make 200000.
	counts.report(state, calls);
	state.counters[kRefNs] = calls > 0 ? referenceNs / calls : 0;
	state.counters[kBatch] = batch;
}

} // namespace bench
