// Pair text reader and writer, and correction into the IA ranges.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeyVal.h"
#include "platform/ia.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

// Signed copy of one KeyVal. KeyVal holds unsigned fields, so the expected lists could not name -1
// or INT_MIN directly; here they can, and whole vectors compare with ==.
struct Pair {
	int key;
	int value;
	bool operator==(const Pair &) const = default;
};

void PrintTo(const Pair &p, std::ostream *os)
{
	*os << "(" << p.key << "," << p.value << ")";
}

std::vector<Pair> parse(const std::string &text)
{
	// A pair needs its own ")", so a text cannot give more pairs than it has characters. The extra
	// slot keeps data() pointing at storage for the empty text.
	std::vector<KeyVal> array(text.size() + 1);
	// The reader has to set the count itself. Left at 12345 for a text without pairs, it would
	// send the loop below far past the array.
	u32 count = 12345;
	EXPECT_EQ(keyval_str2st(text, array.data(), &count), SNS_SUCCESS);
	std::vector<Pair> out;
	for (u32 i = 0; i < count; ++i)
		out.push_back({ static_cast<int>(array[i].key), static_cast<int>(array[i].value) });
	return out;
}

struct ParseCase {
	const char *name;
	std::string text;
	std::vector<Pair> pairs;
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
	*os << c.name;
}

class PairTextRead : public testing::TestWithParam<ParseCase>
{
};

TEST_P(PairTextRead, GivesTheEntries)
{
	EXPECT_EQ(parse(GetParam().text), GetParam().pairs) << GetParam().text;
}

using namespace std::string_literals;

// A number that cannot be read keeps the field of the pair before, or 0 in the first pair:
// "(6,7)(5,x)" gives {5,7}. The s suffix keeps the bytes behind a NUL, which a plain literal would
// lose. "\0009" is the octal escape \000 followed by the digit 9, so 8 is read and 9 is not.
INSTANTIATE_TEST_SUITE_P(
	Texts, PairTextRead,
	testing::Values(
		ParseCase{ "Plain", "(34,50)(2337,-1)", { { 34, 50 }, { 2337, -1 } } },
		ParseCase{ "TextAroundIgnored", "x(34,50), (96,1)y", { { 34, 50 }, { 96, 1 } } },
		ParseCase{ "UnreadableFirstValueIsZero", "(5,x)(6,7)", { { 5, 0 }, { 6, 7 } } },
		ParseCase{ "UnreadableValueKeepsPrevious", "(6,7)(5,x)", { { 6, 7 }, { 5, 7 } } },
		ParseCase{ "UnreadableKeyKeepsBoth", "(1,2)(x,9)", { { 1, 2 }, { 1, 2 } } },
		ParseCase{ "Unclosed", "(1,2)(3,4", { { 1, 2 } } },
		ParseCase{ "OpenLast", "(1,2)(", { { 1, 2 } } },
		ParseCase{ "OpenLastAfterStrayClose", "(1,2))(", { { 1, 2 } } },
		ParseCase{ "StrayCloseBeforeOpen", "x)(1,2)", { { 0, 0 }, { 1, 2 } } },
		ParseCase{ "StrayCloseFarBefore", "a)b(1,2)", { { 1, 2 }, { 1, 2 } } },
		ParseCase{ "Empty", "", {} }, ParseCase{ "NoPairs", "34,50", {} },
		ParseCase{ "Negative", "(-5,-6)", { { -5, -6 } } },
		ParseCase{ "Beyond32BitsSaturates",
			   "(4294967296,-99999999999999999999)",
			   { { INT_MAX, INT_MIN } } },
		ParseCase{ "Limits", "(2147483647,-2147483648)", { { INT_MAX, INT_MIN } } },
		ParseCase{ "BlanksBeforeNumbers", "( 3, +4)", { { 3, 4 } } },
		ParseCase{ "LineBreaksBeforeNumbers", "(\r\n3,\t\v\f4)", { { 3, 4 } } },
		ParseCase{ "BlankBeforeComma", "(3 ,4)", { { 3, 0 } } },
		ParseCase{ "BlankForComma", "(3 4)", { { 3, 0 } } },
		ParseCase{ "DoubleOpen", "((1,2)", { { 0, 0 } } },
		ParseCase{ "EmbeddedNul", "(1,2)(3\0,4)(5,6)"s, { { 1, 2 }, { 3, 2 }, { 5, 6 } } },
		ParseCase{ "NulInsideNumber", "(7,8\0009)"s, { { 7, 8 } } }),
	[](const testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Key i and value -i let a test check an entry from its index alone: n = 3 gives
// "(0,0)(1,-1)(2,-2)".
std::string manyPairs(int n)
{
	std::string text;
	for (int i = 0; i < n; ++i)
		text += "(" + std::to_string(i) + "," + std::to_string(-i) + ")";
	return text;
}

TEST(PairTextReadBounded, RefusesMorePairsThanCapacityWithoutOverrun)
{
	constexpr u32 kCapacity = 10;
	// The eleventh slot lies behind the capacity passed in. Its pattern changes if the reader
	// stores a pair before it compares the count with the capacity.
	std::vector<KeyVal> array(kCapacity + 1, KeyVal{ 0xAAAA, 0xBBBB });
	u32 count = 0;
	EXPECT_EQ(keyval_str2st(manyPairs(5000), array.data(), &count, kCapacity), -1);
	EXPECT_EQ(count, kCapacity);
	// The -1 does not undo the work: the ten pairs that fitted stay readable and count says how
	// many there are.
	for (u32 i = 0; i < kCapacity; ++i) {
		EXPECT_EQ(array[i].key, i);
		EXPECT_EQ(static_cast<int>(array[i].value), -static_cast<int>(i));
	}
	EXPECT_EQ(array[kCapacity].key, 0xAAAAu);
	EXPECT_EQ(array[kCapacity].value, 0xBBBBu);
}

TEST(PairTextReadBounded, TextThatFitsIsReadWhole)
{
	std::vector<KeyVal> array(3);
	u32 count = 0;
	// The trailing "(" opens a pair that does not close, so it needs no fourth slot and is no
	// reason to refuse.
	EXPECT_EQ(keyval_str2st(manyPairs(3) + "(", array.data(), &count, 3), SNS_SUCCESS);
	EXPECT_EQ(count, 3u);
	// A null array is acceptable with capacity 0. The empty text stores nothing and succeeds,
	// while "(1,2)" has to be refused before its first store.
	EXPECT_EQ(keyval_str2st("", nullptr, &count, 0), SNS_SUCCESS);
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(keyval_str2st("(1,2)", nullptr, &count, 0), -1);
	EXPECT_EQ(count, 0u);
}

TEST(PairTextReadBounded, NoCountIsRefusedWithoutWriting)
{
	KeyVal entry{ 0xAAAA, 0xBBBB };
	// Both forms, with and without a capacity, must check the count pointer before they touch the
	// array.
	EXPECT_EQ(keyval_str2st("(1,2)", &entry, nullptr, 1), -1);
	EXPECT_EQ(keyval_str2st("(1,2)", &entry, nullptr), -1);
	EXPECT_EQ(entry.key, 0xAAAAu);
	EXPECT_EQ(entry.value, 0xBBBBu);
}

TEST(PairTextRead, ThousandsOfPairs)
{
	const std::vector<Pair> pairs = parse(manyPairs(5000));
	ASSERT_EQ(pairs.size(), 5000u);
	EXPECT_EQ(pairs[4999], (Pair{ 4999, -4999 }));
}

TEST(PairTextWrite, AppendsEachEntry)
{
	// Keys and values are written as signed numbers, so 0x80000000 comes out as -2147483648.
	KeyVal entries[] = { { 34, 50 }, { 10, static_cast<u32>(-1) }, { 0x80000000u, 0 } };
	std::string out = "pre";
	keyval_st2str(out, entries, 3);
	EXPECT_EQ(out, "pre(34,50)(10,-1)(-2147483648,0)");
	keyval_st2str(out, entries, 0);
	EXPECT_EQ(out, "pre(34,50)(10,-1)(-2147483648,0)");
}

TEST(PairTextWrite, ReadsBackWhatItWrote)
{
	std::vector<KeyVal> entries = { { 34, 50 }, { 2337, static_cast<u32>(INT_MIN) } };
	std::string text;
	keyval_st2str(text, entries.data(), 2);
	std::vector<KeyVal> back(2);
	u32 count = 0;
	keyval_str2st(text, back.data(), &count, 2);
	ASSERT_EQ(count, 2u);
	EXPECT_EQ(back[1].key, 2337u);
	EXPECT_EQ(back[1].value, static_cast<u32>(INT_MIN));
}

class KeyValCorrect : public DeviceFixture
{
protected:
	static std::vector<std::string> correctionCalls()
	{
		std::vector<std::string> out;
		// The journal also holds the other IA calls; corrections are the lines with opt=3. The
		// blanks around it keep a longer number from matching.
		for (const std::string &line : sim::journal())
			if (line.find(" opt=3 ") != std::string::npos)
				out.push_back(line);
		return out;
	}
};

TEST_F(KeyValCorrect, CorrectsListedCommandsAndSkipsMissingOnes)
{
	// The simulated camera lists commands 34 and 999. 999 has no entry, which prints the failed
	// index check; 96 is not listed, so its entry keeps 77.
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	sim::ispSetDynamic(0, 999, { 0, 1, { 1, 2 } });
	KeyVal entries[] = { { 96, 77 }, { 34, 50 }, { 34, 60 } };
	testing::internal::CaptureStdout();
	EXPECT_EQ(keyval_correct(0, entries, 3), SNS_SUCCESS);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("-1 != index   ~~~Assertion failed."), std::string::npos) << out;
	const std::vector<std::string> calls = correctionCalls();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].rfind("ia ch=0 cmd=34 opt=3", 0), 0u) << calls[0];
	EXPECT_EQ(entries[0].value, 77u);
	EXPECT_EQ(entries[2].value, 60u) << "only the first matching entry is corrected";
}

TEST_F(KeyValCorrect, FailuresAreReportedAndStillSucceed)
{
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	KeyVal entries[] = { { 34, 50 } };

	// Without the command list there is nothing to correct against, so no correction call may
	// follow, yet the answer stays SNS_SUCCESS.
	sim::ispSetFail(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, -1);
	EXPECT_EQ(keyval_correct(0, entries, 1), SNS_SUCCESS);
	EXPECT_TRUE(correctionCalls().empty());
	sim::ispSetFail(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, 0);

	// Here the list can be read and the correction itself fails, which shows only in the printed
	// message.
	sim::ispSetFail(0, 34, -4);
	testing::internal::CaptureStdout();
	EXPECT_EQ(keyval_correct(0, entries, 1), SNS_SUCCESS);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("IA_CMD_OPT_CORRECT_PARAM"),
		  std::string::npos);

	EXPECT_EQ(keyval_correct(0, nullptr, 5), SNS_SUCCESS);
}

TEST_F(KeyValCorrect, TracesEachCorrectionAndReportsUnderItsOwnUnit)
{
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	KeyVal entries[] = { { 34, 50 } };
	// With false a failed check is printed and the call goes on; the death test below passes true,
	// and there the same null array aborts.
	setDebugSwitch(6, false);
	testing::internal::CaptureStdout();
	keyval_correct(0, entries, 1);
	keyval_correct(0, nullptr, 1);
	const std::string out = testing::internal::GetCapturedStdout();
	// The second search starts at this position, so it also proves the order of the two traces.
	// The 50 becomes 3, one of the values set for command 34.
	const size_t before = out.find("before correct: (34,50)\n");
	EXPECT_NE(before, std::string::npos) << out;
	EXPECT_NE(out.find("after correct: (34,3)\n", before), std::string::npos) << out;
	EXPECT_NE(out.find("[sensor assert] file:SensorKeyVal.cpp fun:keyval_correct line:"),
		  std::string::npos)
		<< out;
	EXPECT_NE(out.find("NULL != p_pKeyval   ~~~Assertion failed.\n"), std::string::npos) << out;
}

using KeyValCorrectDeathTest = KeyValCorrect;

TEST_F(KeyValCorrectDeathTest, AbortNamesTheSignature)
{
	// The fast style forks without running the program again, so the child keeps the device and
	// switches this fixture has set up.
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	EXPECT_DEATH(keyval_correct(0, nullptr, 1),
		     "SensorKeyVal\\.cpp:[0-9]+: int keyval_correct\\(int, KeyVal\\*, u32\\): "
		     "Assertion `bRet' failed");
}

TEST_F(KeyValCorrect, OversizedCommandCountIsClamped)
{
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	// The camera now claims 1000 commands while one was set. The count must be cut before it is
	// used to walk the list.
	sim::ispSetRawCounts(0, 1000, 0);
	KeyVal entries[] = { { 34, 50 } };
	EXPECT_EQ(keyval_correct(0, entries, 1), SNS_SUCCESS);
	EXPECT_LE(correctionCalls().size(), 16u);
}

} // namespace
