// An operation measured beside its reference: batches of the two alternate within
// one run, so both see the same state of the machine.
#pragma once

#include <functional>

#include <benchmark/benchmark.h>

namespace bench {

using Op = std::function<void()>;

/// Counts per operation that make up its floor, and its CPU time while they were taken.
struct FloorCounts {
	double exists = 0;
	double ia = 0;
	double ns = 0;
};

/// What \a op makes per call over \a calls calls (an even number keeps the state of
/// operations that alternate).
FloorCounts countFloor(const Op &op, int calls = 2);

/// Calls per batch for an operation of \a callNs: a batch of about 200 µs, short
/// enough that both sides of a pair see the same state of the machine, long enough
/// that reading the clock costs nothing.
int batchFor(double callNs);

/// The floor of an operation with \a counts: per call, that many existence tests of
/// the missing switch file and IA sets of command 34 on \a channel (fractions carry
/// over to the next call).
Op floorOp(const FloorCounts &counts, int channel);

/// Runs \a figure and \a reference in alternating batches of \a batch calls, which
/// of the two goes first alternating too. An iteration is one batch of each; its
/// manual time is the CPU time of the process that the figure's batch took. Counters:
/// kRefNs, kBatch and, per call of \a figure, those of OpCounters. \a prepare, when
/// given, runs untimed and uncounted before each call of \a figure.
void runPaired(benchmark::State &state, const Op &figure, const Op &reference, int batch,
	       const Op &prepare = nullptr);

/// Counters: the reference's CPU time per call in ns, and the calls per iteration
/// (the iteration's time is that of the whole batch).
inline constexpr const char *kRefNs = "ref_ns";
inline constexpr const char *kBatch = "batch";

} // namespace bench
