// Replaced global operator new and delete, and the malloc family interposed over
// glibc's, each counting what it hands out.
#include "bench/AllocCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// Serves the process's heap requests from glibc's own __libc_ entry points, after raising a
// counter for the call. The operator new forms take their blocks through malloc or posix_memalign
// as defined here, so one new raises both counters by one. Going to the __libc_ names is what
// keeps malloc from calling itself. Since the blocks all come from one allocator, the delete forms
// can hand them to free whatever their size or alignment.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

// Constant-initialised, so allocations made by static constructors are counted correctly too.
std::atomic<uint64_t> g_news{ 0 };
std::atomic<uint64_t> g_mallocs{ 0 };

void countMalloc()
{
	// Relaxed order is enough: the atomic add loses no call, and no other data is published
	// through the counter.
	g_mallocs.fetch_add(1, std::memory_order_relaxed);
}

void *newBlock(std::size_t size)
{
	g_news.fetch_add(1, std::memory_order_relaxed);
	// malloc(0) may return null, which the next test would take for exhaustion, so an empty
	// request asks for one byte.
	void *block = std::malloc(size ? size : 1);
	if (!block)
		throw std::bad_alloc();
	return block;
}

void *newAlignedBlock(std::size_t size, std::align_val_t alignment)
{
	g_news.fetch_add(1, std::memory_order_relaxed);
	void *block = nullptr;
	if (posix_memalign(&block, static_cast<std::size_t>(alignment), size ? size : 1) != 0)
		throw std::bad_alloc();
	return block;
}

} // namespace

namespace bench {

AllocCounts allocCounts()
{
	// Two separate loads: an allocation on another thread between them can show in mallocs but not
	// in news.
	return { g_news.load(std::memory_order_relaxed),
		 g_mallocs.load(std::memory_order_relaxed) };
}

} // namespace bench

extern "C" {

void *malloc(size_t size)
{
	countMalloc();
	return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
	countMalloc();
	return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size)
{
	// Counts the call, even when the block is resized in place.
	countMalloc();
	return __libc_realloc(block, size);
}

void free(void *block)
{
	__libc_free(block);
}

void *memalign(size_t alignment, size_t size)
{
	countMalloc();
	return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
	countMalloc();
	return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
	// A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16. A
	// rejected request is not counted.
	if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
		return EINVAL;
	countMalloc();
	void *block = __libc_memalign(alignment, size);
	if (!block)
		return ENOMEM;
	*out = block;
	return 0;
}

} // extern "C"

void *operator new(std::size_t size)
{
	return newBlock(size);
}

void *operator new[](std::size_t size)
{
	return newBlock(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
	// Does not use newBlock, whose exception would end the program in a noexcept function; null
	// reports the failure instead.
	g_news.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(size ? size : 1);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
	g_news.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(size ? size : 1);
}

void *operator new(std::size_t size, std::align_val_t alignment)
{
	return newAlignedBlock(size, alignment);
}

void *operator new[](std::size_t size, std::align_val_t alignment)
{
	return newAlignedBlock(size, alignment);
}

void operator delete(void *block) noexcept
{
	std::free(block);
}

void operator delete[](void *block) noexcept
{
	std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
	std::free(block);
}

void operator delete[](void *block, std::size_t) noexcept
{
	std::free(block);
}

void operator delete(void *block, std::align_val_t) noexcept
{
	std::free(block);
}

void operator delete[](void *block, std::align_val_t) noexcept
{
	std::free(block);
}

void operator delete(void *block, std::size_t, std::align_val_t) noexcept
{
	std::free(block);
}

void operator delete[](void *block, std::size_t, std::align_val_t) noexcept
{
	std::free(block);
}
