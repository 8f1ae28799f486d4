// Parameters set from a pair text and read by key, by key list and all.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

class QueryTest : public DispatchFixture
{
protected:
	std::vector<u32> keys() const override { return { 34, 2337, 96, 8001 }; }
};

struct KeyListCase {
	std::string text;
	bool ok;
	std::vector<std::string> items;
};

void PrintTo(const KeyListCase &c, std::ostream *os)
{
	*os << testing::PrintToString(c.text);
}

class KeyListTest : public QueryTest, public testing::WithParamInterface<KeyListCase>
{
};

TEST_P(KeyListTest, SplitsOnlyWellFormedLists)
{
	std::vector<std::string> items;
	EXPECT_EQ(ctrl->parseSensorParameter(GetParam().text, items), GetParam().ok);
	if (GetParam().ok) {
		EXPECT_EQ(items, GetParam().items);
	}
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
	Texts, KeyListTest,
	testing::Values(KeyListCase{ "(34)", true, { "34" } },
			KeyListCase{ "(34,2337)", true, { "34", "2337" } },
			KeyListCase{ "(34,,96)", true, { "34", "", "96" } },
			KeyListCase{ "", false, {} }, KeyListCase{ "34", false, {} },
			KeyListCase{ "()", false, {} }, KeyListCase{ "(34", false, {} },
			KeyListCase{ "(3)4", false, {} }, KeyListCase{ "34)", false, {} },
			KeyListCase{ "(34))", false, {} }, KeyListCase{ ")", false, {} },
			KeyListCase{ "(", false, {} }, KeyListCase{ "(3\0)"s, true, { "3\0"s } }));

TEST_F(QueryTest, ReadsCachedValuesFirst)
{
	cache(0, 34, static_cast<u32>(-7));
	int value = 0;
	EXPECT_TRUE(ctrl->getParameter(34, value));
	EXPECT_EQ(value, -7);
	EXPECT_TRUE(calls().empty());
}

TEST_F(QueryTest, UncachedInfraredKeysReadAsMinusOne)
{
	for (int key : { 160, 161, 163, 165, 167 }) {
		int value = 0;
		EXPECT_TRUE(ctrl->getParameter(key, value)) << key;
		EXPECT_EQ(value, -1) << key;
	}
	EXPECT_TRUE(calls().empty());
}

TEST_F(QueryTest, OtherKeysAreAskedOfTheIaLibrary)
{
	sim::ispSetValue(0, 162, 9);
	int value = 0;
	EXPECT_TRUE(ctrl->getParameter(162, value));
	EXPECT_EQ(value, 9);
	ASSERT_EQ(calls().size(), 1u);
	EXPECT_EQ(calls()[0].rfind("ia ch=0 cmd=162 opt=1", 0), 0u) << calls()[0];

	sim::ispSetFail(0, 12, -1);
	const std::string out = stdoutOf([&] { EXPECT_FALSE(ctrl->getParameter(12, value)); });
	EXPECT_TRUE(contains(out,
			     "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)   "
			     "~~~Assertion failed.\n"))
		<< out;
	EXPECT_TRUE(contains(out, "get key(12) val from 2a err")) << out;
}

// The zoom/focus lock drops a lens read without an answer: there is no value to report.
TEST_F(QueryTest, LensKeysLockedOutOfTheIaLibraryHaveNoValue)
{
	cache(0, 34, 50);
	sim::ispSetValue(0, 1552, 700);
	SensorZoomFocusParam lock;
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	int value = -9;
	EXPECT_FALSE(ctrl->getParameter(1552, value));
	EXPECT_EQ(value, -9);
	std::string out;
	EXPECT_TRUE(ctrl->getParameters("(34,1552)", out));
	EXPECT_EQ(out, "(34,50)");

	lock.setLockZoomFocusEnable(false);
	ctrl->setSensorZoomFocusParam(lock);
	EXPECT_TRUE(ctrl->getParameters("(34,1552)", out));
	EXPECT_EQ(out, "(34,50)(1552,700)");
}

TEST_F(QueryTest, UncachedKeysAreReadThroughTheirMapCommand)
{
	// Keys whose IA command differs: the white light switch and mode, the iris size.
	const struct {
		int key;
		int cmd;
	} cases[] = { { 170, 168 }, { 171, 169 }, { 172, 170 }, { 83, 85 } };
	for (const auto &c : cases) {
		sim::ispSetValue(0, c.key, -3);
		sim::ispSetValue(0, c.cmd, c.key + 1000);
		sim::clearJournal();
		int value = 0;
		EXPECT_TRUE(ctrl->getParameter(c.key, value)) << c.key;
		EXPECT_EQ(value, c.key + 1000) << c.key;
		const std::string read = "ia ch=0 cmd=" + std::to_string(c.cmd)
			+ " opt=1 val=" + std::to_string(c.key + 1000);
		EXPECT_EQ(calls(), (std::vector<std::string>{ read }));
	}
}

/// The first 32-bit field of a record that begins with \a text.
int firstField(const char *text)
{
	int value = 0;
	std::memcpy(&value, text, sizeof value);
	return value;
}

struct RecordKeyCase {
	int key;
	int value; ///< what a read gives: the record's first field
	std::string read;
	std::string set; ///< the call of a set of 5
	int setResult;
};

void PrintTo(const RecordKeyCase &c, std::ostream *os)
{
	*os << "key " << c.key;
}

/// Uncached keys whose command may take or fill a record, and plain ones.
class RecordKeyTest : public QueryTest, public testing::WithParamInterface<RecordKeyCase>
{
protected:
	void SetUp() override
	{
		QueryTest::SetUp();
		const std::pair<int, int> values[]
			= { { 162, 9 },	 { 12, 9 },   { 145, 10 }, { 146, 20 }, { 154, 3 },
			    { 149, 18 }, { 150, 30 }, { 151, 6 },  { 152, 0 },	{ 2816, 42 } };
		for (const auto &[cmd, value] : values)
			sim::ispSetValue(0, cmd, value);
		sim::ispSetVersion(0, "SIM-IA");
		sim::ispSetDynamic(0, 49, { 0, 20, {} });
	}
};

TEST_P(RecordKeyTest, SetsReachOnlyTheFirstField)
{
	const RecordKeyCase &c = GetParam();
	EXPECT_EQ(ctrl->setParameter(c.key, 5, false), c.setResult);
	// The pair after the key's lies in the record's place beyond the value.
	const std::string text = "(" + std::to_string(c.key) + ",5)(34,7)";
	EXPECT_EQ(ctrl->setParameters(text, false), c.setResult);
	Lines expected{ c.set, c.set };
	if (c.setResult == 0)
		expected.emplace_back("ia ch=0 cmd=34 opt=0 val=7");
	EXPECT_EQ(calls(), expected);
}

TEST_P(RecordKeyTest, ReadsReachOnlyTheFirstField)
{
	const RecordKeyCase &c = GetParam();
	const std::string key = std::to_string(c.key);
	int value = 0;
	EXPECT_TRUE(ctrl->getParameter(c.key, value));
	EXPECT_EQ(value, c.value);
	std::string out;
	EXPECT_TRUE(ctrl->getParameters("(" + key + ")", out));
	EXPECT_EQ(out, "(" + key + "," + std::to_string(c.value) + ")");
	EXPECT_EQ(calls(), (Lines{ c.read, c.read }));
}

INSTANTIATE_TEST_SUITE_P(
	Keys, RecordKeyTest,
	testing::Values(RecordKeyCase{ 162, 9, "ia ch=0 cmd=162 opt=1 val=9",
				       "ia ch=0 cmd=162 opt=0 val=5", 0 },
			RecordKeyCase{ 12, 9, "ia ch=0 cmd=12 opt=1 val=9",
				       "ia ch=0 cmd=12 opt=0 val=5", 0 },
			RecordKeyCase{ 145, 10, "ia ch=0 cmd=145 opt=1 rec=10,20,3",
				       "ia ch=0 cmd=145 opt=0 rec=5,0,0", 0 },
			RecordKeyCase{ 154, 10, "ia ch=0 cmd=154 opt=1 rec=10,20,3",
				       "ia ch=0 cmd=154 opt=0 rec=0,0,5", 0 },
			RecordKeyCase{ 149, 18, "ia ch=0 cmd=149 opt=1 rec=18,30,6,0",
				       "ia ch=0 cmd=149 opt=0 rec=5,0,0,0", 0 },
			RecordKeyCase{ 152, 18, "ia ch=0 cmd=152 opt=1 rec=18,30,6,0",
				       "ia ch=0 cmd=152 opt=0 rec=0,0,0,5", 0 },
			RecordKeyCase{ 2496, firstField("SIM-"),
				       "ia ch=0 cmd=2496 opt=1 text=SIM-IA",
				       "ia ch=0 cmd=2496 opt=0 val=5", 0 },
			RecordKeyCase{ 2816, 0, "ia ch=0 cmd=2816 opt=1 rec=0,0,0,42",
				       "ia ch=0 cmd=2816 opt=0 rec=5,0,0,0", 0 },
			RecordKeyCase{ 4112, 1, "ia ch=0 cmd=4112 opt=1 cnt=1 cmds=49",
				       "ia ch=0 cmd=4112 opt=0 val=5", -4112 }));

TEST_F(QueryTest, ListLeavesOutKeysThatCannotBeRead)
{
	cache(0, 34, 50);
	sim::ispSetFail(0, 12, -1);
	std::string out = "old";
	const std::string printed
		= stdoutOf([&] { EXPECT_TRUE(ctrl->getParameters("(34,12,163)", out)); });
	EXPECT_EQ(out, "(34,50)(163,-1)");
	EXPECT_TRUE(contains(printed, "@@ out_Parameters = (34,50)(163,-1) @@\n")) << printed;
}

TEST_F(QueryTest, ListLeavesOutNumbersBeyondThirtyTwoBits)
{
	cache(0, 34, 50);
	std::string out;
	EXPECT_TRUE(ctrl->getParameters("(99999999999999,34,2147483648,-2147483649, 34x)", out));
	EXPECT_EQ(out, "(34,50)(34,50)");
	EXPECT_TRUE(calls().empty()) << "no key beyond 32 bits is asked of the IA library";
}

TEST_F(QueryTest, MalformedListFailsAndLeavesTheOutput)
{
	for (const char *text : { "", "34", "()", "(34", "(3)4" }) {
		std::string out = "old";
		const std::string printed
			= stdoutOf([&] { EXPECT_FALSE(ctrl->getParameters(text, out)) << text; });
		EXPECT_EQ(out, "old");
		EXPECT_TRUE(contains(printed, "ISensorController.cpp")) << printed;
		EXPECT_TRUE(contains(printed,
				     std::string("getParameters fail p_strIds = ") + text + " \n"))
			<< printed;
	}
}

TEST_F(QueryTest, AllParametersAreCorrectedAndAppended)
{
	cache(1, 34, 200);
	cache(1, 2337, static_cast<u32>(-1));
	Access::setSchemes(*ctrl, 1, 0);
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	std::string out = "head";
	EXPECT_TRUE(ctrl->getAllParameters(out));
	EXPECT_EQ(out.rfind("head(34,", 0), 0u) << out;
	EXPECT_TRUE(contains(out, "(2337,-1)(96,0)(8001,0)")) << out;
	bool corrected = false;
	for (const std::string &line : calls())
		corrected = corrected || line.rfind("ia ch=0 cmd=34 opt=3", 0) == 0;
	EXPECT_TRUE(corrected);
	EXPECT_EQ(out, "head(34,3)(2337,-1)(96,0)(8001,0)");
	// The scheme still records what the ISP was sent.
	EXPECT_EQ(cached(1, 34), 200u);
}

TEST_F(QueryTest, ASetOfTheCorrectedValueIsStillSent)
{
	// A value saved before the ISP's range shrank: the ISP runs 200.
	cache(0, 34, 200);
	Access::setSchemes(*ctrl, 0, -1);
	sim::ispSetDynamic(0, 34, { 0, 1, { 1, 2, 3 } });
	std::string out;
	ASSERT_TRUE(ctrl->getAllParameters(out));
	ASSERT_TRUE(contains(out, "(34,3)")) << out;
	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameter(34, 3, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=3" }));
	EXPECT_EQ(cached(0, 34), 3u);
}

TEST_F(QueryTest, AllParametersNeedASchemeInEffect)
{
	for (int scheme : { -1, static_cast<int>(kSchemes) + 1 }) {
		Access::setSchemes(*ctrl, scheme, -1);
		std::string out = "old";
		EXPECT_FALSE(ctrl->getAllParameters(out)) << scheme;
		EXPECT_EQ(out, "old");
	}
	Access::setSchemes(*ctrl, static_cast<int>(kSchemes), -1);
	std::string out;
	EXPECT_TRUE(ctrl->getAllParameters(out)) << "the factory set may be in effect";
}

TEST_F(QueryTest, TextFormAppliesThePairs)
{
	cache(0, 34, 50);
	EXPECT_EQ(ctrl->setParameters("(34,50)", true), 0);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(ctrl->setParameters("x(34,51), (2337,-1)y", true), 0);
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=34 opt=0 val=51", "ia ch=0 cmd=2337 opt=0 val=-1" }));
	EXPECT_EQ(cached(0, 2337), static_cast<u32>(-1));
	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameters("", true), 0);
	EXPECT_EQ(ctrl->setParameters("(96,3\0)(34,52)"s, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=96 opt=0 val=3", "ia ch=0 cmd=34 opt=0 val=52" }));
}

TEST_F(QueryTest, TextFormReturnsTheFailingKey)
{
	sim::ispSetFail(0, 2337, -4);
	EXPECT_EQ(ctrl->setParameters("(34,1)(2337,2)(96,3)", true), -2337);
	EXPECT_EQ(cached(0, 34), 1u);
	EXPECT_EQ(cached(0, 96), 0u);
}

TEST_F(QueryTest, TextFormRefusesMorePairsThanTheSchemeHolds)
{
	std::string text;
	for (int i = 0; i < 5000; ++i)
		text += "(34," + std::to_string(i) + ")";
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameters(text, true), -1); });
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(cached(0, 34), 0u);
	EXPECT_TRUE(contains(out, "nPairs <= m_nKeyValSum   ~~~Assertion failed.")) << out;

	EXPECT_EQ(ctrl->setParameters("(34,1)(2337,2)(96,3)(8001,4)", true), 0)
		<< "exactly as many pairs as the scheme holds";
	EXPECT_EQ(cached(0, 8001), 4u);
}

TEST_F(QueryTest, TracesNameTheirOperations)
{
	cache(0, 34, 5);
	setDebugSwitch(6, false);
	std::string all;
	int value = 0;
	const std::string out = stdoutOf([&] {
		ctrl->setParameters("(2337,1)", true);
		ctrl->getParameter(34, value);
		ctrl->getAllParameters(all);
	});
	const struct {
		std::string message;
		const char *function;
	} traces[]
		= { { "p_Parameters1111111111((2337,1))\n", "setParameters" },
		    { "p_nKey(34)\n", "getParameter" },
		    { "current scheme: 0\n(34,5)(2337,1)(96,0)(8001,0)\n", "getAllParameters" } };
	for (const auto &t : traces)
		EXPECT_EQ(headerOf(out, t.message),
			  std::string("[sensor dbg] file:ISensorController.cpp fun:") + t.function
				  + " line:")
			<< out;
}

TEST_F(QueryTest, BeforeInitNothingCrashes)
{
	ISensorController bare;
	std::string out = "old";
	EXPECT_FALSE(bare.getAllParameters(out));
	EXPECT_EQ(out, "old");
	EXPECT_EQ(bare.setParameters("", true), 0);
	EXPECT_EQ(bare.setParameters("(34,1)", true), -1);
	sim::ispSetValue(0, 34, 5);
	int value = 0;
	EXPECT_TRUE(bare.getParameter(34, value));
	EXPECT_EQ(value, 5);
	EXPECT_TRUE(bare.getParameter(160, value));
	EXPECT_EQ(value, -1);
}

} // namespace
