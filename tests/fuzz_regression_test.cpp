// Inputs the fuzz targets found faults with (fuzz/regressions/), replayed as tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "config/SensorFile.h"
#include "config/StyleDocument.h"
#include "config/SysConfig.h"
#include "keyval/SensorKeyVal.h"
#include "support/DeviceFixture.h"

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

/// A text whose terminator is the last byte before an inaccessible page, so a
/// read past it faults even in code built without AddressSanitizer (TinyXML).
class GuardedText
{
public:
	explicit GuardedText(const std::string &text)
		: m_nPage(static_cast<size_t>(sysconf(_SC_PAGESIZE))),
		  m_nSize((text.size() + 1 + m_nPage - 1) / m_nPage * m_nPage + m_nPage)
	{
		void *map = mmap(nullptr, m_nSize, PROT_READ | PROT_WRITE,
				 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (map == MAP_FAILED)
			return;
		m_pMap = static_cast<char *>(map);
		mprotect(m_pMap + m_nSize - m_nPage, m_nPage, PROT_NONE);
		m_pText = m_pMap + m_nSize - m_nPage - (text.size() + 1);
		std::memcpy(m_pText, text.c_str(), text.size() + 1);
	}
	~GuardedText()
	{
		if (m_pMap)
			munmap(m_pMap, m_nSize);
	}
	GuardedText(const GuardedText &) = delete;
	GuardedText &operator=(const GuardedText &) = delete;

	char *get() const { return m_pText; }

private:
	size_t m_nPage;
	size_t m_nSize;
	char *m_pMap = nullptr;
	char *m_pText = nullptr;
};

struct Utf8TailCase {
	const char *name;
	std::string text;
	bool loads;
};

void PrintTo(const Utf8TailCase &c, std::ostream *os)
{
	*os << c.name;
}

class StyleUtf8Tail : public testing::TestWithParam<Utf8TailCase>
{
};

// dna_style-truncated-utf8: a style whose last byte leads a two-byte UTF-8
// sequence made TinyXML step over the terminator and read past the text.
// Such a text is refused before TinyXML parses it; whole sequences still load.
TEST_P(StyleUtf8Tail, LoadsOnlyWholeSequences)
{
	GuardedText text(GetParam().text);
	ASSERT_NE(text.get(), nullptr);
	StyleDocument doc;
	EXPECT_EQ(doc.LoadMem(text.get()), GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(
	FuzzFound, StyleUtf8Tail,
	testing::Values(Utf8TailCase{ "FoundByFuzzer",
				      "<style><tab><control id=\"16\">\t\t\xff\xff`\xd0", false },
			Utf8TailCase{ "TwoByteLeadLast", "<a>x\xd0", false },
			Utf8TailCase{ "ThreeByteCutAfterTwo", "<a>x\xe2\x82", false },
			Utf8TailCase{ "FourByteCutAfterThree", "<a>x\xf0\x9f\x98", false },
			Utf8TailCase{ "LeadInAttribute", "<a b=\"\xc3", false },
			Utf8TailCase{ "WholeTwoByteText", "<a>\xc3\xa9</a>", true },
			Utf8TailCase{ "WholeFourByteInText", "<a>\xf0\x9f\x98\x80</a>", true },
			// Whole, but text after the root: no document parses it all.
			Utf8TailCase{ "WholeFourByteAfterRoot", "<a/>\xf0\x9f\x98\x80", false },
			Utf8TailCase{ "PlainStyle", "<style><tab key=\"a\"/></style>", true }),
	[](const testing::TestParamInfo<Utf8TailCase> &info) { return info.param.name; });

class StyleUtf8TailOnDevice : public DeviceFixture
{
};

TEST_F(StyleUtf8TailOnDevice, DynamicStyleAndMergeRefuseTheTextWithoutOverrun)
{
	const std::string style
		= "<style><tab key=\"a\"><control id=\"16\" value=\"0\"/></tab>\xd0";
	GuardedText guardedStyle(style);
	ASSERT_NE(guardedStyle.get(), nullptr);
	std::string out = "unchanged";
	EXPECT_EQ(getDnaStyle(1, guardedStyle.get(), out, false), SNS_SUCCESS);
	EXPECT_EQ(out.find("control"), std::string::npos);

	ModuleConfig module{};
	char *merged = static_cast<char *>(std::malloc(style.size() + 1));
	ASSERT_NE(merged, nullptr);
	std::memcpy(merged, style.c_str(), style.size() + 1);
	GuardedText diversity("<module a=\"1\"><Delete tab_key=\"a\"/></module>\xe2");
	ASSERT_NE(diversity.get(), nullptr);
	EXPECT_EQ(mergeStyle(&module, &merged, diversity.get()), SNS_SUCCESS);
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(std::string(merged).find("control"), std::string::npos);
	std::free(merged);
}

} // namespace
