// Fuzz target: the pair text reader, both forms, and its round trip through the writer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"
#include "keyval/SensorKeyVal.h"

namespace {

/// Largest capacity tried with the bounded form.
constexpr u32 kMaxCapacity = 8;

bool samePairs(const KeyVal *a, const KeyVal *b, u32 count)
{
	return std::equal(a, a + count, b, [](const KeyVal &x, const KeyVal &y) {
		return x.key == y.key && x.value == y.value;
	});
}

/// The three-argument form, given room for every ")" of the text, as its contract asks
/// (a stray ")" before a "(" closes an empty pair of its own).
/// Returns the pair count; the pairs are left in \a pairs.
u32 checkUnbounded(const std::string &text, std::unique_ptr<KeyVal[]> &pairs)
{
	const u32 closes = static_cast<u32>(std::count(text.begin(), text.end(), ')'));
	pairs.reset(new KeyVal[closes]);
	u32 count = UINT32_MAX;
	fuzz::require(keyval_str2st(text, pairs.get(), &count) == SNS_SUCCESS,
		      "three-argument keyval_str2st succeeds");
	fuzz::require(count <= closes, "no more pairs than \")\"");

	// What the writer prints reads back as the same pairs.
	std::string printed;
	keyval_st2str(printed, pairs.get(), count);
	std::unique_ptr<KeyVal[]> again(new KeyVal[count]);
	u32 againCount = UINT32_MAX;
	fuzz::require(keyval_str2st(printed, again.get(), &againCount, count) == SNS_SUCCESS,
		      "printed pairs fit their own count");
	fuzz::require(againCount == count && samePairs(pairs.get(), again.get(), count),
		      "printed pairs read back unchanged");
	return count;
}

/// The bounded form with a small array of exactly \a capacity entries: the
/// first pairs of the unbounded reading, refused when they do not all fit.
void checkBounded(const std::string &text, u32 capacity, const KeyVal *all, u32 allCount)
{
	std::unique_ptr<KeyVal[]> pairs(new KeyVal[capacity]);
	u32 count = UINT32_MAX;
	const int result = keyval_str2st(text, pairs.get(), &count, capacity);
	fuzz::require(result == SNS_SUCCESS || result == -1, "bounded result is 0 or -1");
	fuzz::require(count <= capacity, "bounded count within capacity");
	fuzz::require(result == SNS_SUCCESS || count == capacity, "a refused text fills the array");
	fuzz::require((result == SNS_SUCCESS) == (allCount <= capacity),
		      "refused exactly when the pairs exceed the capacity");
	fuzz::require(count == std::min(allCount, capacity) && samePairs(pairs.get(), all, count),
		      "bounded pairs are the first of the unbounded reading");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	const u32 capacity = input.number<uint8_t>() % (kMaxCapacity + 1);
	const std::string text = input.rest();
	std::unique_ptr<KeyVal[]> pairs;
	const u32 count = checkUnbounded(text, pairs);
	checkBounded(text, capacity, pairs.get(), count);
	return 0;
}
