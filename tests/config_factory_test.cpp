// Factory values from the style: entries, order, placeholders, capacity.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "config/SensorFile.h"
#include "controller/ISensorController.h"
#include "persistence/DevicePaths.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

// Checks how the controls of a style become key/value pairs. The style first passes through the
// dynamic step, which applies ISP defaults and drops placeholders; the result is then walked in
// document order, and each control with a whole 32-bit id and value adds one pair until the array
// is full. The fixture fills its array with this guard value and makes it longer than the
// capacity, so a write past the limit shows up.
constexpr u32 kGuard = 0xdeadbeef;

class FactoryTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir("/mnt/mtd/log");
		setshowBeawayFalg(true);
		// Eight entries more than getFctData may fill; they have to keep the guard value.
		entries.assign(kFctKeyValMax + 8, KeyVal{ kGuard, kGuard });
	}
	void TearDown() override
	{
		setshowBeawayFalg(true);
		DeviceFixture::TearDown();
	}
	/// Runs getFctData; returns "key=value" pairs joined by blanks.
	std::string factory(std::string style, bool showWdr = false)
	{
		// A starting count that no test expects, so a call that failed to restart it would be
		// noticed.
		count = 12345;
		// The style is taken by value because getFctData wants a writable char pointer.
		EXPECT_EQ(getFctData(1, style.data(), entries.data(), &count, showWdr),
			  SNS_SUCCESS);
		std::string text;
		// The second bound keeps the loop inside the array should the count be wrong. Values are
		// printed as signed, so 4294967295 reads as -1.
		for (u32 i = 0; i < count && i < entries.size(); ++i)
			text += (i ? " " : "") + std::to_string(entries[i].key) + "="
				+ std::to_string(static_cast<int>(entries[i].value));
		return text;
	}
	bool logged(const std::string &text) const
	{
		return readDeviceFile(kErrorLog).find(text) != std::string::npos;
	}
	std::vector<KeyVal> entries;
	u32 count = 0;
};

struct FactoryCase {
	const char *name;
	const char *style;
	const char *expected;
	const char *reported = nullptr; ///< in the error log
};

class FactoryCases : public FactoryTest, public ::testing::WithParamInterface<FactoryCase>
{
};

TEST_P(FactoryCases, Entries)
{
	EXPECT_EQ(factory(GetParam().style), GetParam().expected) << GetParam().name;
	if (GetParam().reported) {
		EXPECT_TRUE(logged(GetParam().reported)) << readDeviceFile(kErrorLog);
	}
}

// Values may use the signed or the unsigned 32-bit range, but ids may not be negative: value -5 is
// kept, id -1 is skipped. One stray character is enough to skip a control, as in "3x" or "6 ", and
// the controls after it are still read. A parent comes before its children, and the root counts as
// a control too.
INSTANTIATE_TEST_SUITE_P(
	Styles, FactoryCases,
	::testing::Values(
		FactoryCase{ "no values",
			     "<s><t><c id=\"34\"/><c id=\"35\"><o index=\"1\"/></c></t></s>", "" },
		FactoryCase{
			"signs and garbage",
			"<s><t><c id=\"34\" value=\"-5\"/><c id=\"35\" value=\"abc\"/></t></s>",
			"34=-5",
			"style control id(35) value(abc): not a whole 32-bit number, skipped" },
		FactoryCase{ "id not a number",
			     "<s><c id=\"abc\" value=\"1\"/><c id=\"34\" value=\"2\"/></s>", "34=2",
			     "style control id(abc) value(1): not a whole 32-bit number, skipped" },
		FactoryCase{ "id beyond 32 bits",
			     "<s><c id=\"99999999999\" value=\"1\"/><c id=\"34\" value=\"2\"/></s>",
			     "34=2", "style control id(99999999999) value(1)" },
		FactoryCase{
			"value beyond 32 bits",
			"<s><c id=\"34\" value=\"99999999999\"/><c id=\"35\" value=\"2\"/></s>",
			"35=2", "style control id(34) value(99999999999)" },
		FactoryCase{ "negative, empty and partly numeric ids and values",
			     "<s><c id=\"-1\" value=\"1\"/><c id=\"\" value=\"1\"/><c id=\"3x\" "
			     "value=\"1\"/><c id=\"4\" value=\"\"/><c id=\"5\" value=\"6 \"/>"
			     "<c id=\"7\" value=\"8\"/></s>",
			     "7=8", "style control id(5) value(6 )" },
		FactoryCase{ "the 32-bit limits",
			     "<s><c id=\"4294967295\" value=\"4294967295\"/><c id=\"0\" "
			     "value=\"-2147483648\"/></s>",
			     "4294967295=-1 0=-2147483648" },
		FactoryCase{ "nested: outer first",
			     "<s><c id=\"1\" value=\"2\"><c id=\"3\" value=\"4\"/></c>"
			     "<c id=\"5\" value=\"6\"/></s>",
			     "1=2 3=4 5=6" },
		FactoryCase{ "duplicates kept, root counts",
			     "<s id=\"9\" value=\"9\"><c id=\"1\" value=\"1\"/>"
			     "<c id=\"1\" value=\"2\"/></s>",
			     "9=9 1=1 1=2" },
		FactoryCase{ "placeholder 11 removed while beaway is shown",
			     "<s><c id=\"10\" value=\"0\"/><c id=\"11\" value=\"0\"/></s>",
			     "10=0" },
		FactoryCase{ "not xml", "garbage", "" }));

TEST_F(FactoryTest, WdrPlaceholderRemovedWhenWdrShown)
{
	const std::string style = "<s><c id=\"10\" value=\"0\"/><c id=\"34\" value=\"5\"/></s>";
	EXPECT_EQ(factory(style, false), "10=0 34=5");
	EXPECT_EQ(factory(style, true), "34=5");
	// Placeholder 11 follows this flag, not the WDR argument.
	setshowBeawayFalg(false);
	EXPECT_EQ(factory("<s><c id=\"11\" value=\"1\"/></s>"), "11=1");
}

TEST_F(FactoryTest, DynamicDefaultsEnterTheFactorySet)
{
	// 49 keeps its 5, which is among the allowed 5 and 7. 34 takes the default 60 although its
	// item list is empty, and 50, which the ISP does not list, keeps the style's 1.
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 7, { 5, 7 } });
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 60, {} });
	EXPECT_EQ(factory("<s><c id=\"49\" value=\"5\"/><c id=\"50\" value=\"1\"/>"
			  "<c id=\"34\" value=\"50\"/></s>"),
		  "49=5 50=1 34=60");
}

TEST_F(FactoryTest, CountRestartsAtEveryCall)
{
	EXPECT_EQ(factory("<s><c id=\"1\" value=\"1\"/></s>"), "1=1");
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(factory("<s><c id=\"2\" value=\"2\"/></s>"), "2=2");
	EXPECT_EQ(count, 1u);
}

TEST_F(FactoryTest, MoreControlsThanRoomAreCut)
{
	// With the flag on, control 11 would be dropped and shift the later ones; off, entry n holds
	// id n, so the last entry's key is the capacity minus one.
	setshowBeawayFalg(false);
	std::string style = "<s>";
	for (int i = 0; i < 300; ++i)
		style += "<c id=\"" + std::to_string(i) + "\" value=\"1\"/>";
	style += "</s>";
	factory(style);
	EXPECT_EQ(count, kFctKeyValMax);
	EXPECT_EQ(entries[kFctKeyValMax - 1].key, kFctKeyValMax - 1);
	for (size_t i = kFctKeyValMax; i < entries.size(); ++i)
		EXPECT_EQ(entries[i].key, kGuard) << i;
	EXPECT_TRUE(logged("SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)"));
	EXPECT_TRUE(logged("p_pnKeyValNum(138)"));
}

TEST_F(FactoryTest, UnparsableDynamicStyleIsReported)
{
	// An empty style still returns success with no entries; the error is logged when the output of
	// the dynamic step is parsed.
	factory("");
	EXPECT_EQ(count, 0u);
	EXPECT_TRUE(logged("objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)"));
}

using FactoryDeathTest = FactoryTest;

TEST_F(FactoryDeathTest, AbortNamesTheSignature)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	std::string style = "<s>";
	// Five controls over the limit: even with placeholder 11 dropped, four remain too many, so the
	// conversion fails and the switch turns that into an abort.
	for (u32 i = 0; i < kFctKeyValMax + 5; ++i)
		style += "<c id=\"" + std::to_string(i) + "\" value=\"1\"/>";
	style += "</s>";
	setDebugSwitch(1, true);
	EXPECT_DEATH(factory(style),
		     "SensorFile\\.cpp:[0-9]+: int getFctData\\(int, char\\*, "
		     "KeyVal\\*, u32\\*, bool\\): Assertion `bRet' failed");
}

TEST(Style2KeyVal, AppendsAtTheCountAndStopsAtCapacity)
{
	TiXmlDocument doc;
	doc.Parse("<s><c id=\"1\" value=\"1\"/><c id=\"2\" value=\"2\"/></s>");
	std::vector<KeyVal> out(kFctKeyValMax + 1, KeyVal{ kGuard, kGuard });
	// Entries are added behind the existing ones: a count of 3 puts the two controls at 3 and 4,
	// ends at 5 and leaves entry 2 untouched.
	u32 count = 3;
	EXPECT_EQ(style2KeyVal(doc.RootElement(), out.data(), &count), 0);
	EXPECT_EQ(count, 5u);
	EXPECT_EQ(out[3].key, 1u);
	EXPECT_EQ(out[4].key, 2u);
	EXPECT_EQ(out[2].key, kGuard);

	// One place is left: the first control takes it, the second is refused with a non-zero result,
	// and the entry past the limit keeps its guard.
	count = kFctKeyValMax - 1;
	EXPECT_NE(style2KeyVal(doc.RootElement(), out.data(), &count), 0);
	EXPECT_EQ(count, kFctKeyValMax);
	EXPECT_EQ(out[kFctKeyValMax].key, kGuard);

	count = 0;
	// Without a root there is nothing to add, which is not an error.
	EXPECT_EQ(style2KeyVal(nullptr, out.data(), &count), 0);
	EXPECT_EQ(count, 0u);
}

} // namespace
