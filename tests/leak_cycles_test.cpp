// Many init/uinit cycles and factory resets on each sample image: under
// AddressSanitizer, LeakSanitizer checks that none of them leaves memory behind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/ControllerFixture.h"

#include "support/Sanitizers.h"

#if defined(SENSOR_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#define SENSOR_LEAK_CHECK 1
#endif

namespace {

/// The full counts run where leaks are checked; elsewhere a tenth keeps the
/// run short. SENSOR_LEAK_CYCLES (init/uinit cycles; resets are a tenth of
/// them) overrides both.
int cycleCount()
{
	if (const char *text = std::getenv("SENSOR_LEAK_CYCLES"))
		return std::max(1, std::atoi(text));
#ifdef SENSOR_LEAK_CHECK
	return 1000;
#else
	return 100;
#endif
}

class leak_cycles : public ControllerFixture, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(leak_cycles, InitUinitAndResetsLeaveNothingBehind)
{
	ASSERT_NO_FATAL_FAILURE(useImage(GetParam()));
	const ModuleConfigure module = imageModule();
	const int cycles = cycleCount();
	const int resets = std::max(1, cycles / 10);

	makeController();
	for (int cycle = 0; cycle < cycles; ++cycle) {
		ASSERT_TRUE(ctrl->init(module)) << cycle;
		ctrl->uinit();
		ASSERT_TRUE(Access::released(*ctrl)) << cycle;
	}
	ASSERT_TRUE(ctrl->init(module));
	for (int reset = 0; reset < resets; ++reset) {
		ASSERT_TRUE(ctrl->resetParameters()) << reset;
		int scheme = -1;
		ASSERT_TRUE(ctrl->getParamScheme(scheme));
		ASSERT_EQ(scheme, 0) << reset;
	}
	ctrl->uinit();
	ctrl.reset();
	std::printf("%s: %d init/uinit cycles, %d resets\n", GetParam(), cycles, resets);
#ifdef SENSOR_LEAK_CHECK
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks";
#endif
}

INSTANTIATE_TEST_SUITE_P(Images, leak_cycles, ::testing::Values("ipc", "dome", "thermal", "lpr"));

} // namespace
