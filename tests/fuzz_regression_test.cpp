// Inputs the fuzz targets found faults with (fuzz/regressions/), replayed as tests.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeyVal.h"

namespace {

u32 countOf(const std::string &text, char c)
{
	return static_cast<u32>(std::count(text.begin(), text.end(), c));
}

struct StrayCloseCase {
	const char *name;
	std::string text;
	u32 pairs;
};

void PrintTo(const StrayCloseCase &c, std::ostream *os)
{
	*os << c.name;
}

class PairTextArrayBound : public testing::TestWithParam<StrayCloseCase>
{
};

// keyval_str2st-stray-close: a ")" before a "(" closes a pair of its own, so a
// text yields more pairs than it has "(". An array sized by the "(" count was
// overrun; the bound is the ")" count.
TEST_P(PairTextArrayBound, PairsFitAnArrayWithRoomForEveryClose)
{
	const std::string &text = GetParam().text;
	std::vector<KeyVal> array(countOf(text, ')'));
	u32 count = 0;
	EXPECT_EQ(keyval_str2st(text, array.data(), &count), SNS_SUCCESS);
	EXPECT_EQ(count, GetParam().pairs);
	EXPECT_GT(count, countOf(text, '('));
	EXPECT_LE(count, array.size());
}

TEST_P(PairTextArrayBound, BoundedFormRefusesAnArraySizedByTheOpens)
{
	const std::string &text = GetParam().text;
	const u32 opens = countOf(text, '(');
	std::vector<KeyVal> array(opens);
	u32 count = 0;
	EXPECT_EQ(keyval_str2st(text, array.data(), &count, opens), -1);
	EXPECT_EQ(count, opens);
}

INSTANTIATE_TEST_SUITE_P(FuzzFound, PairTextArrayBound,
			 testing::Values(StrayCloseCase{ "FoundByFuzzer", ",5)(,6)(7,)", 3 },
					 StrayCloseCase{ "SeveralStrayCloses", ")))(1", 3 },
					 StrayCloseCase{ "StrayCloseThenPair", "x)(1,2)", 2 }),
			 [](const testing::TestParamInfo<StrayCloseCase> &info) {
				 return info.param.name;
			 });

TEST(PairTextArrayBoundFound, FuzzerInputReadsAsThreePairs)
{
	std::vector<KeyVal> array(3);
	u32 count = 0;
	keyval_str2st(",5)(,6)(7,)", array.data(), &count);
	ASSERT_EQ(count, 3u);
	const std::vector<std::pair<u32, u32>> expected = { { 0, 0 }, { 0, 0 }, { 7, 0 } };
	for (u32 i = 0; i < count; ++i)
		EXPECT_EQ(std::make_pair(array[i].key, array[i].value), expected[i]) << i;
}

} // namespace
