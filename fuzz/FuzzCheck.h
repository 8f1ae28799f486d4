// Fuzz harness support: a property that must hold for every input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

/// Ends the run with a report when \a holds is false, so the fuzzer keeps the input.
inline void require(bool holds, const char *property)
{
	if (holds)
		return;
	std::fprintf(stderr, "fuzz property violated: %s\n", property);
	std::abort();
}

} // namespace fuzz
