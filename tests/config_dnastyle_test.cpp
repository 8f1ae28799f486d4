// Dynamic style: ISP defaults and choices, the 49/50/1537 rule, placeholders, bounds.
#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "config/SensorFile.h"
#include "controller/ISensorController.h"
#include "persistence/DevicePaths.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

/// Finds the element with the given id in a serialised style; its "value" and choice indexes.
struct Control {
	bool found = false;
	std::string value;
	std::string indexes;
};

// Serialised text is parsed again here, so a test sees what a reader of the style would see. Text
// without a root element gives found == false. For a repeated id the library's own search decides,
// so the values are those of the last control that is not nested in a matching one.
Control control(const std::string &style, int id)
{
	TiXmlDocument doc;
	doc.Parse(style.c_str());
	TiXmlElement *found = nullptr;
	getNodebyCmdId(doc.RootElement(), id, found);
	Control c;
	// The remaining fields stay empty, so a test that needs to tell "no control" from "no value"
	// must look at found.
	if (!found)
		return c;
	c.found = true;
	c.value = found->Attribute("value") ? found->Attribute("value") : "";
	// Children count whatever their tag name is. One without an index shows as "-", so choices 0,
	// none and 2 read "0,-,2".
	for (const TiXmlElement *e = found->FirstChildElement(); e; e = e->NextSiblingElement())
		c.indexes += (c.indexes.empty() ? "" : ",")
			+ std::string(e->Attribute("index") ? e->Attribute("index") : "-");
	return c;
}

// Each test sets up the ISP model first, then passes a style through dna() and inspects the
// returned text with control() or the error log with logged().
class DnaStyleTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir("/mnt/mtd/log");
		// The flag lives outside the fixture object, so it is set before each test and again in
		// TearDown; otherwise the test that turns it off would change the outcome of later ones.
		setshowBeawayFalg(true);
	}
	void TearDown() override
	{
		setshowBeawayFalg(true);
		DeviceFixture::TearDown();
	}
	// Channels count from 1 here and from 0 in the ISP model: the default channel 1 reads what
	// ispSetDynamic(0, ...) stored. Success is expected even for bad styles, because failures show
	// in the error log and the text and not in the result.
	std::string dna(const std::string &style, bool showWdr = false, int channel = 1)
	{
		std::string out;
		EXPECT_EQ(getDnaStyle(channel, style.c_str(), out, showWdr), SNS_SUCCESS);
		return out;
	}
	bool logged(const std::string &text) const
	{
		// Searches the whole log, so a match may come from any earlier call in the same test.
		return readDeviceFile(kErrorLog).find(text) != std::string::npos;
	}
};

// The value 9 is neither one of the choices nor a default used with this style, so a 9 in the
// result proves that the control was left alone.
constexpr const char *kCombo = "<s><tab key=\"t\"><c id=\"34\" value=\"9\">"
			       "<o index=\"0\"/><o index=\"1\"/><o index=\"2\"/></c></tab></s>";

TEST_F(DnaStyleTest, DefaultAndAllowedChoices)
{
	// Default 2 with 0 and 2 allowed: the value goes from 9 to 2 and choice 1 is dropped, leaving
	// "0,2".
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 0, 2 } });
	setDebugSwitch(6, false);
	testing::internal::CaptureStdout();
	const Control c = control(dna(kCombo), 34);
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(c.value, "2");
	EXPECT_EQ(c.indexes, "0,2");
	const std::string header = "[sensor dbg] file:SensorFile.cpp fun:doDnaStyle line:";
	for (const char *message : { "_________________cmd(34) default(2)__________________\n",
				     "_________________delete comboitem(1)__________________\n" }) {
		const size_t at = out.find(message);
		ASSERT_NE(at, std::string::npos) << message;
		// The nearest header before the message must name doDnaStyle. The comparison stops after
		// "line:", so moving code within the library does not break the test.
		EXPECT_EQ(out.compare(out.rfind("[sensor dbg]", at), header.size(), header), 0)
			<< message;
	}
}

TEST_F(DnaStyleTest, NoDynamicCommandsLeavesStyle)
{
	const Control c = control(dna(kCombo), 34);
	EXPECT_EQ(c.value, "9");
	EXPECT_EQ(c.indexes, "0,1,2");
}

TEST_F(DnaStyleTest, ChannelSelectsTheIspChannel)
{
	// Index 1 of the model is channel 2 of getDnaStyle. The same style therefore stays at 9 for
	// channel 1 and takes the default 1 for channel 2.
	sim::ispSetDynamic(1, 34, sim::Dynamic{ 0, 1, { 1 } });
	EXPECT_EQ(control(dna(kCombo, false, 1), 34).value, "9");
	EXPECT_EQ(control(dna(kCombo, false, 2), 34).value, "1");
}

// One row of the style value rule. styleValue is wider than an int so that a row can hold a number
// beyond the int range.
struct KeepCase {
	int cmd;
	long long styleValue;
	int ispDefault;
	std::vector<int> items;
	int expected;
};

class StyleValueRule : public DnaStyleTest, public ::testing::WithParamInterface<KeepCase>
{
};

// Commands 49, 50 and 1537 keep the style's value if the ISP lists it and it is not 100; otherwise
// the ISP default is written. Other commands take the default regardless.
TEST_P(StyleValueRule, StyleValueKeptWhenAllowedAndNot100)
{
	const KeepCase &k = GetParam();
	const std::string style = "<s><t><c id=\"" + std::to_string(k.cmd) + "\" value=\""
		+ std::to_string(k.styleValue) + "\"/></t></s>";
	sim::ispSetDynamic(0, k.cmd, sim::Dynamic{ 0, k.ispDefault, k.items });
	EXPECT_EQ(control(dna(style), k.cmd).value, std::to_string(k.expected));
}

// With default 5 and items 3, 5, 7, command 49 keeps 3 but turns 4 into 5. A value of 100 becomes
// 5 although 100 is listed, and command 82 becomes 5 although 3 is listed.
INSTANTIATE_TEST_SUITE_P(Keys, StyleValueRule,
			 ::testing::Values(KeepCase{ 49, 3, 5, { 3, 5, 7 }, 3 },
					   KeepCase{ 50, 3, 5, { 3, 5, 7 }, 3 },
					   KeepCase{ 1537, 3, 5, { 3, 5, 7 }, 3 },
					   KeepCase{ 49, 100, 5, { 5, 100 }, 5 },
					   KeepCase{ 49, 4, 5, { 3, 5, 7 }, 5 },
					   // 3 plus 2^32 is no allowed value.
					   KeepCase{ 49, 4294967299LL, 5, { 3, 5, 7 }, 5 },
					   KeepCase{ 82, 3, 5, { 3, 5, 7 }, 5 }));

// Of two controls of the command, the later one's value is the style's.
TEST_F(DnaStyleTest, StyleValueOfARepeatedControlIsTheLaterOnes)
{
	// Both 3 and 7 are allowed and differ from the default 5, so the result tells which control
	// was read: 3 would mean the first, 5 that neither was kept.
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 5, { 3, 5, 7 } });
	const std::string style
		= "<s><t><c id=\"49\" value=\"3\"/></t><t><c id=\"49\" value=\"7\"/></t></s>";
	EXPECT_EQ(control(dna(style), 49).value, "7");
}

TEST_F(DnaStyleTest, StyleValueRulePrintsTheItemsItExamines)
{
	// The scan compares 3, then 5, and ends there. Item 2, which is also the default, must not be
	// printed.
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 7, { 3, 5, 7 } });
	setDebugSwitch(6, false);
	testing::internal::CaptureStdout();
	dna("<s><t><c id=\"49\" value=\"5\"/></t></s>");
	const std::string out = testing::internal::GetCapturedStdout();
	const std::string header = "[sensor dbg] file:SensorFile.cpp fun:getDnaStyle line:";
	for (const char *message :
	     { "dnaCmdList.cmd_cnt(1)\n", "dnaCmdList.cmd_list[0] = cmd(49)\n" }) {
		const size_t at = out.find(message);
		ASSERT_NE(at, std::string::npos) << message;
		EXPECT_EQ(out.compare(out.rfind("[sensor dbg]", at), header.size(), header), 0)
			<< message;
	}
	EXPECT_NE(out.find("dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(3)\n"
			   " dnaParamList.item[0] = 3 nVal = 5 \n"
			   " dnaParamList.item[1] = 5 nVal = 5 \n"),
		  std::string::npos)
		<< out;
	EXPECT_EQ(out.find("dnaParamList.item[2]"), std::string::npos) << "stops at the match";

	// With the debug switch cleared, the item lines depend on the value alone: 100 is never looked
	// up and prints none, while 4 matches nothing and is compared with all three items.
	clearDebugSwitch();
	testing::internal::CaptureStdout();
	dna("<s><t><c id=\"49\" value=\"100\"/></t></s>");
	EXPECT_EQ(testing::internal::GetCapturedStdout().find("dnaParamList"), std::string::npos);
	testing::internal::CaptureStdout();
	dna("<s><t><c id=\"49\" value=\"4\"/></t></s>");
	EXPECT_NE(testing::internal::GetCapturedStdout().find(
			  " dnaParamList.item[2] = 7 nVal = 4 \n"),
		  std::string::npos)
		<< "printed whatever the debug level";
}

using DnaStyleDeathTest = DnaStyleTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the fork away
// from threads that other tests start.
TEST_F(DnaStyleDeathTest, AbortNamesTheSignature)
{
	// The fast style forks and runs the statement at once, with the fixture's state as it stands.
	// GoogleTest restores its flags after each test.
	GTEST_FLAG_SET(death_test_style, "fast");
	// The second argument makes a failed check abort. Without it the same input is only logged and
	// gives an empty text, as UnparsableStyleGivesEmptyText shows.
	setDebugSwitch(1, true);
	EXPECT_DEATH(dna("not xml"),
		     "SensorFile\\.cpp:[0-9]+: int getDnaStyle\\(int, const char\\*, "
		     "std::string&, bool\\): Assertion `bRet' failed");
}

// Control 10 is removed when showWdr is true. Control 11 is removed while the flag of
// setshowBeawayFalg is true, whatever happens to 10.
TEST_F(DnaStyleTest, Placeholders)
{
	const std::string style
		= "<s><t><c id=\"10\" value=\"0\"/><c id=\"11\" value=\"0\"/></t></s>";
	EXPECT_FALSE(control(dna(style, true), 10).found);
	EXPECT_TRUE(control(dna(style, false), 10).found);
	EXPECT_FALSE(control(dna(style, false), 11).found);
	setshowBeawayFalg(false);
	EXPECT_TRUE(control(dna(style, false), 11).found);
}

// Of two placeholders the later one goes; a control inside a control of its id is
// not one of the command's controls.
TEST_F(DnaStyleTest, LaterPlaceholderGoesAndANestedControlIsLeft)
{
	const std::string placeholders = "<s><t><c id=\"10\" value=\"first\"/></t><t><c id=\"10\" "
					 "value=\"later\"/></t></s>";
	// One call removes one placeholder. Since control() returns the last match, "first" also
	// proves that the later control is gone.
	EXPECT_EQ(control(dna(placeholders, true), 10).value, "first");

	// Index 1 has to be among the allowed items: were that choice dropped, the nested control
	// would vanish with it.
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 1, 2 } });
	const std::string nested = dna("<s><t><c id=\"34\" value=\"1\"><o index=\"1\">"
				       "<c id=\"34\" value=\"1\"/></o></c></t></s>");
	// Only an element without children is printed with " />", so this text cannot match the outer
	// control, whose value has become 2.
	EXPECT_NE(nested.find("<c id=\"34\" value=\"1\" />"), std::string::npos) << nested;
}

TEST_F(DnaStyleTest, NumbersBeyondAnIntNameNoControlAndNoChoice)
{
	// 4294967306 and 4294967303 are 10 and 7 plus 2^32.
	const std::string style
		= "<s><t><c id=\"10\" value=\"0\"/><c id=\"4294967306\" value=\"0\"/>"
		  "<c id=\"34\" value=\"9\"><o index=\"7\"/><o index=\"4294967303\"/>"
		  "</c></t></s>";
	// Cut to 32 bits, 4294967306 would equal 10 and be either removed as a placeholder or
	// rewritten to 5. Finding it unchanged excludes both.
	sim::ispSetDynamic(0, 10, sim::Dynamic{ 0, 5, {} });
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 7, { 7 } });
	const std::string out = dna(style, true);
	EXPECT_FALSE(control(out, 10).found);
	EXPECT_NE(out.find("<c id=\"4294967306\" value=\"0\" />"), std::string::npos) << out;
	EXPECT_EQ(control(out, 34).indexes, "7");
}

// When the command list cannot be read, no control is touched. The log holds the text of the
// failed check as written in the library, so rewording that condition changes what this test must
// look for.
TEST_F(DnaStyleTest, FailedListQueryLeavesStyle)
{
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 0, 2 } });
	sim::ispSetFail(0, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, -5);
	EXPECT_EQ(control(dna(kCombo), 34).value, "9");
	EXPECT_TRUE(
		logged("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, "
		       "IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))"));
}

TEST_F(DnaStyleTest, FailedDescriptionSkipsOnlyThatCommand)
{
	// Index 9 is not in the items of command 34, so the choice would disappear if a description
	// that failed to load were applied anyway.
	const std::string style = "<s><t><c id=\"34\" value=\"9\"><o index=\"9\"/></c>"
				  "<c id=\"35\" value=\"9\"/></t></s>";
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 2 } });
	sim::ispSetDynamic(0, 35, sim::Dynamic{ 0, 4, { 4 } });
	sim::ispSetFail(0, 34, -1);
	const std::string out = dna(style);
	EXPECT_EQ(control(out, 34).value, "9");
	EXPECT_EQ(control(out, 34).indexes, "9");
	EXPECT_EQ(control(out, 35).value, "4");
	EXPECT_TRUE(logged("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, "
			   "(ia_cmd_e)dnaCmdList.cmd_list[i], IA_CMD_OPT_GET_PARAM_RNAGE, "
			   "(void*)(&dnaParamList))"));
}

// The default is written before the choices are walked, which is why 34 still ends at 2 although
// the choice without an index stops its walk. The failure is logged and the loop goes on to 35.
TEST_F(DnaStyleTest, ChoiceWithoutIndexIsReportedAndNextCommandHandled)
{
	const std::string style = "<s><t><c id=\"34\" value=\"9\"><o index=\"7\"/><o/>"
				  "<o index=\"8\"/></c><c id=\"35\" value=\"9\"/></t></s>";
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 2 } });
	sim::ispSetDynamic(0, 35, sim::Dynamic{ 0, 4, { 4 } });
	const std::string out = dna(style);
	EXPECT_EQ(control(out, 34).value, "2");
	EXPECT_EQ(control(out, 35).value, "4");
	EXPECT_TRUE(logged("SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), "
			   "dnaCmdList.cmd_list[i], &dnaParamList)"));
}

// The counts claim far more than the 16 commands and 64 items a record holds. Negative counts must
// act as none, so the style keeps its 9.
TEST_F(DnaStyleTest, OversizedCountsAreBounded)
{
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 2, { 0, 1, 2 } });
	sim::ispSetRawCounts(0, 1000, 100000);
	const Control c = control(dna(kCombo), 34);
	EXPECT_TRUE(c.found);
	sim::ispSetRawCounts(0, -3, -3);
	EXPECT_EQ(control(dna(kCombo), 34).value, "9");
}

TEST_F(DnaStyleTest, OversizedItemCountIsBoundedWhereTheStyleValueIsLookedFor)
{
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 7, { 3, 5, 7 } });
	// The command count is true and only the item count is inflated, which singles out the loop
	// that looks for the style's value.
	sim::ispSetRawCounts(0, 1, 100000);
	// Value 4 matches no entry, so the scan runs to its bound. Three items are set and the rest
	// read 0: the last line printed is for index 63.
	testing::internal::CaptureStdout();
	const std::string out = dna("<s><t><c id=\"49\" value=\"4\"/></t></s>");
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(control(out, 49).value, "7");
	EXPECT_NE(printed.find(" dnaParamList.item[63] = 0 nVal = 4 \n"), std::string::npos);
	EXPECT_EQ(printed.find("dnaParamList.item[64]"), std::string::npos);
}

TEST_F(DnaStyleTest, UnparsableStyleGivesEmptyText)
{
	// The result code is still success, as dna() checks, so a caller recognises the failure by the
	// empty text.
	EXPECT_EQ(dna("not xml"), "");
	EXPECT_TRUE(logged("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"));
	EXPECT_EQ(dna(""), "");
}

// Calls the tree helpers directly on a parsed document, without a device or an ISP model.
class NodeOps : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Id 5 occurs three times: with value 1 in the first tab, with 7 nested inside that
		// control, and with 2 in the second tab. Controls 112 and 128 have no value.
		doc.Parse("<s><t><c id=\"5\" value=\"1\"><c id=\"5\" value=\"7\"/></c></t>"
			  "<t><c id=\"5\" value=\"2\"><o index=\"1\"/></c><c id=\"112\"/>"
			  "<c id=\"128\"/><c id=\"x\" value=\"3\"/></t></s>");
		root = doc.RootElement();
	}
	TiXmlDocument doc;
	// Points into doc, which owns the element, and is valid only while doc lives.
	TiXmlElement *root = nullptr;
};

// The 2 of the second tab wins over the 1 of the first, and the nested 7 is not visited.
TEST_F(NodeOps, SearchReturnsTheLastMatchAndSkipsNestedOnes)
{
	TiXmlElement *found = nullptr;
	EXPECT_EQ(getNodebyCmdId(root, 5, found), 0);
	ASSERT_NE(found, nullptr);
	EXPECT_STREQ(found->Attribute("value"), "2");
	int value = -1;
	getDnaValbyCmdId(root, 5, value);
	EXPECT_EQ(value, 2);
	// The output argument is written only if a control with a value is found. Unknown id 99 and
	// control 112, which has no value, both leave the -1, so callers must set a default first.
	value = -1;
	getDnaValbyCmdId(root, 99, value);
	EXPECT_EQ(value, -1);
	getDnaValbyCmdId(root, 112, value);
	EXPECT_EQ(value, -1);
	getDnaValbyCmdId(root, 0, value); // id "x" reads as 0
	EXPECT_EQ(value, 3);
	found = nullptr;
	getNodebyCmdId(nullptr, 5, found);
	EXPECT_EQ(found, nullptr);
}

// One matching control sits directly under the root and one in a tab. control() sees only the
// last, so the first is checked through the tree itself.
TEST(DoDnaStyle, UpdatesEveryMatchAndFiltersChoices)
{
	TiXmlDocument doc;
	doc.Parse("<s><c id=\"5\" value=\"1\"><o index=\"1\"/><o index=\"2\"/></c>"
		  "<t><c id=\"5\" value=\"2\"><o index=\"2\"/></c></t></s>");
	TiXmlElement *root = doc.RootElement();
	ia_dynamic_params_attr_st param = {};
	// Only entry 0, the value 2, counts as allowed. Choice 1 goes and choice 2 stays, while both
	// controls get value 9.
	param.default_value = 9;
	param.items_cnt = 1;
	param.item[0] = 2;
	EXPECT_EQ(doDnaStyle(root, 5, &param), 0);
	TiXmlPrinter printer;
	doc.Accept(&printer);
	const std::string once = printer.Str();
	EXPECT_EQ(control(once, 5).value, "9");
	EXPECT_EQ(control(once, 5).indexes, "2");
	EXPECT_EQ(std::string(root->FirstChildElement()->Attribute("value")), "9");
	EXPECT_EQ(root->FirstChildElement()->FirstChildElement()->Attribute("index"),
		  std::string("2"));

	param.items_cnt = 1000; // read only up to the record's 64 entries
	EXPECT_EQ(doDnaStyle(root, 5, &param), 0);
	param.items_cnt = 0; // nothing allowed: every choice goes
	EXPECT_EQ(doDnaStyle(root, 5, &param), 0);
	EXPECT_EQ(root->FirstChildElement()->FirstChildElement(), nullptr);
	// A null tree is an empty walk and succeeds; a null record is an error.
	EXPECT_EQ(doDnaStyle(nullptr, 5, &param), 0);
	EXPECT_EQ(doDnaStyle(root, 5, nullptr), -1);
}

// The walk ends at the faulty choice, so the second control keeps its 2. A caller that gets -1 may
// hold a partly updated tree.
TEST(DoDnaStyle, ChoiceWithoutIndexStopsTheWalkWithFailure)
{
	TiXmlDocument doc;
	doc.Parse("<s><c id=\"5\" value=\"1\"><o/></c><c id=\"5\" value=\"2\"/></s>");
	ia_dynamic_params_attr_st param = {};
	param.default_value = 9;
	EXPECT_EQ(doDnaStyle(doc.RootElement(), 5, &param), -1);
	const TiXmlElement *later = doc.RootElement()->FirstChildElement()->NextSiblingElement();
	EXPECT_EQ(std::string(later->Attribute("value")), "2");
}

TEST_F(NodeOps, ModifyAndDelete)
{
	// Controls 112 and 128 each get an enable_list naming the other. Any other id, such as 5, also
	// returns 0 but gains no attribute.
	EXPECT_EQ(ModifyNodebyCmdId(root, 112), 0);
	EXPECT_EQ(ModifyNodebyCmdId(root, 128), 0);
	EXPECT_EQ(ModifyNodebyCmdId(root, 5), 0);
	TiXmlElement *found = nullptr;
	getNodebyCmdId(root, 112, found);
	EXPECT_STREQ(found->Attribute("enable_list"), "128");
	getNodebyCmdId(root, 128, found);
	EXPECT_STREQ(found->Attribute("enable_list"), "112");
	getNodebyCmdId(root, 5, found);
	EXPECT_EQ(found->Attribute("enable_list"), nullptr);

	EXPECT_EQ(DeleteNode(nullptr, found), -1);
	EXPECT_EQ(DeleteNode(root, nullptr), -1);
	// Asking to delete the root from itself succeeds without removing anything.
	EXPECT_EQ(DeleteNode(root, root), 0);
	EXPECT_EQ(doc.RootElement(), root);
	EXPECT_EQ(DeleteNode(root, found), 0);
	// The deleted element is gone, so the old pointer must be dropped before the next search. With
	// the 2 removed, the last match left is the control with value 1.
	found = nullptr;
	getNodebyCmdId(root, 5, found);
	EXPECT_STREQ(found->Attribute("value"), "1");
}

} // namespace
