#include "tools/sensorctl/SimSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sim/sim.h"

namespace {

using Clock = std::chrono::steady_clock;

/// How long the scheme thread may take to reach its wait, and to end a pass.
constexpr auto kReachWaitTimeout = std::chrono::seconds(2);
constexpr auto kPassTimeout = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(1);
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr long kSecond = 1000;

template <typename Condition> bool waitFor(Clock::duration timeout, Condition condition)
{
	const auto deadline = Clock::now() + timeout;
	while (!condition()) {
		if (Clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(kPoll);
	}
	return true;
}

/// Sleeps \a length in slices, calling \a between before each; false when
/// \a between asked to stop.
bool sleepInSlices(Clock::duration length, const BetweenSlices &between)
{
	const auto end = Clock::now() + length;
	while (Clock::now() < end) {
		if (between && !between())
			return false;
		std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, end - Clock::now()));
	}
	return true;
}

bool schemeThreadWaits()
{
	return waitFor(kReachWaitTimeout, [] { return sim::blockedWaits() > 0; });
}

enum class Second { passed, untaken, stopped };

/// One simulated second.
Second passOneSecond(double scale, const BetweenSlices &between)
{
	if (!schemeThreadWaits())
		return Second::untaken;
	const auto length = std::chrono::duration_cast<Clock::duration>(
		std::chrono::duration<double>(1.0 / scale));
	if (!sleepInSlices(length, between) || (between && !between()))
		return Second::stopped;
	// What ran between the slices may have restarted the thread.
	if (!schemeThreadWaits())
		return Second::untaken;
	const uint64_t before = sim::waitCount();
	sim::advance(kSecond);
	// The pass is over once the thread has begun the wait of its next pass.
	return waitFor(kPassTimeout, [before] { return sim::waitCount() > before; })
		? Second::passed
		: Second::untaken;
}

} // namespace

long passSimulatedSeconds(long seconds, double scale, const BetweenSlices &between)
{
	for (long second = 0; second < seconds; ++second) {
		const Second passed = passOneSecond(scale, between);
		if (passed == Second::stopped)
			return second;
		if (passed == Second::untaken) {
			std::fprintf(
				stderr,
				"sensorctl: no scheme thread is waiting; the clock moves on\n");
			sim::advance((seconds - second) * kSecond);
			return seconds;
		}
	}
	return seconds;
}
