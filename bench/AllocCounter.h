// Heap allocation counts of the whole process, for the benchmarks.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCounts {
	uint64_t news = 0; ///< calls of the global operator new (every form)
	uint64_t mallocs = 0; ///< blocks from malloc, calloc, realloc and the aligned forms
};

/// Counts since the process started; operator new is counted in both fields,
/// since it takes its block from malloc.
AllocCounts allocCounts();

} // namespace bench
