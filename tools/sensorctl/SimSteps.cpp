#include "tools/sensorctl/SimSteps.h"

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

/// One simulated second: false when no scheme thread took it.
bool passOneSecond(double scale)
{
	if (!waitFor(kReachWaitTimeout, [] { return sim::blockedWaits() > 0; }))
		return false;
	std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / scale));
	const uint64_t before = sim::waitCount();
	sim::advance(kSecond);
	// The pass is over once the thread has begun the wait of its next pass.
	return waitFor(kPassTimeout, [before] { return sim::waitCount() > before; });
}

} // namespace

void passSimulatedSeconds(long seconds, double scale)
{
	for (long second = 0; second < seconds; ++second) {
		if (!passOneSecond(scale)) {
			std::fprintf(
				stderr,
				"sensorctl: no scheme thread is waiting; the clock moves on\n");
			sim::advance((seconds - second) * kSecond);
			return;
		}
	}
}
