// UI style, language and common files, and the published parameter ranges.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

// Each test plants answers in the simulated ISP with ispSetDynamic, ispSetRawCounts or ispSetFail,
// or pointers straight into the controller's SysConfig, and then checks the getter's return value,
// its outputs and what it printed.
class UiFiles : public DispatchFixture
{
protected:
	void TearDown() override
	{
		SysConfig &conf = Access::sysConf(*ctrl);
		// Tests leave a strdup'd style text here, and a file list that points into arrays local to
		// the test body, which are gone by now. The text is freed and the list only detached
		// before the base teardown can meet either; free accepts the null that most tests leave.
		free(conf.szUIStyle);
		conf.szUIStyle = nullptr;
		conf.pstUIFile = nullptr;
		conf.nUIFileSum = 0;
		DispatchFixture::TearDown();
	}

	/// Asks for \a cmd's range with a string that holds \a before; the line printed.
	std::string range(int cmd, bool expected, int &def, std::string &text)
	{
		// def and text go through by reference, so a caller that presets them, say to 77 and
		// "keep", can tell afterwards whether the call touched them.
		testing::internal::CaptureStdout();
		EXPECT_EQ(ctrl->getSensorParamRange(cmd, def, text), expected) << cmd;
		return testing::internal::GetCapturedStdout();
	}

	void lockZoomFocus(bool on)
	{
		SensorZoomFocusParam param;
		param.setLockZoomFocusEnable(on);
		ctrl->setSensorZoomFocusParam(param);
	}
};

TEST_F(UiFiles, RangeTextOfEveryPublishedCommand)
{
	for (int cmd : { 49, 50, 82, 1537 }) {
		// The record holds the type (0 for a value list), the default and the values: here default
		// 2 and the text "1 2 4".
		sim::ispSetDynamic(0, cmd, sim::Dynamic{ 0, 2, { 1, 2, 4 } });
		int def = -1;
		std::string text;
		const std::string out = range(cmd, true, def, text);
		EXPECT_EQ(def, 2);
		EXPECT_EQ(text, "1 2 4");
		EXPECT_EQ(out,
			  "cmd=" + std::to_string(cmd) + " DefaltParam=2 strParamRange=1 2 4\n");
	}
}

TEST_F(UiFiles, RangeIsAppendedAndPrintedWhatever)
{
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, -3, { -3, 0, 7 } });
	int def = 0;
	// The values are appended with no separator before the first one, so "x" becomes "x-3 0 7". A
	// caller that reuses a string has to clear it first.
	std::string text = "x";
	EXPECT_EQ(range(49, true, def, text), "cmd=49 DefaltParam=-3 strParamRange=x-3 0 7\n");
	EXPECT_EQ(text, "x-3 0 7");
	EXPECT_EQ(def, -3);
}

TEST_F(UiFiles, RangeSizes)
{
	// 0, 1, 30, 35 and 64 values, and counts beyond the record bounded to 64.
	for (int count : { 0, 1, 30, 35, 64 }) {
		std::vector<int> items(count);
		std::string expected;
		for (int i = 0; i < count; ++i) {
			items[i] = 1000 + i;
			// The space goes before each value but the first, so two values give "1000 1001" and a
			// count of 0 gives an empty range that still succeeds and prints its line.
			expected += (i ? " " : "") + std::to_string(items[i]);
		}
		sim::ispSetDynamic(0, 50, sim::Dynamic{ 0, 9, items });
		int def = 0;
		std::string text;
		EXPECT_EQ(range(50, true, def, text),
			  "cmd=50 DefaltParam=9 strParamRange=" + expected + "\n")
			<< count;
		EXPECT_EQ(text, expected) << count;
		EXPECT_EQ(def, 9);
	}
}

TEST_F(UiFiles, ItemCountBeyondTheRecordIsBounded)
{
	std::vector<int> items(64);
	std::string expected;
	for (int i = 0; i < 64; ++i) {
		items[i] = i;
		expected += (i ? " " : "") + std::to_string(i);
	}
	sim::ispSetDynamic(0, 82, sim::Dynamic{ 0, 1, items });
	for (int rawItems : { 65, 1000, -1 }) {
		// The raw counts override what the simulator reports, not the planted values: one command,
		// with 65, 1000 or -1 items. The first two read as the 64 planted values and -1 as none,
		// and range still expects success each time.
		sim::ispSetRawCounts(0, 1, rawItems);
		int def = 0;
		std::string text;
		range(82, true, def, text);
		EXPECT_EQ(text, rawItems < 0 ? "" : expected) << rawItems;
	}
}

TEST_F(UiFiles, CommandCountBeyondTheListIsBounded)
{
	// Commands 201 to 215 join 49 to make sixteen listed entries before the count claims 1000, so
	// 49 must be found without trusting that count. A count of -4 lists nothing, and the call
	// returns false.
	for (int cmd = 1; cmd <= 15; ++cmd)
		sim::ispSetDynamic(0, cmd + 200, sim::Dynamic{ 0, 0, { 1 } });
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 5, { 5 } });
	sim::ispSetRawCounts(0, 1000, 1);
	int def = 0;
	std::string text;
	range(49, true, def, text);
	EXPECT_EQ(text, "5");
	sim::ispSetRawCounts(0, -4, 1);
	EXPECT_FALSE(ctrl->getSensorParamRange(49, def, text));
}

TEST_F(UiFiles, UnpublishedOrUnlistedCommandsGiveNothing)
{
	// The two refusals differ: 34 is listed by the ISP but not published by the controller, while
	// 49 is published but not listed. The journal shows that both stop after the list query 4112,
	// with no range query sent.
	sim::ispSetDynamic(0, 34, sim::Dynamic{ 0, 1, { 1, 2 } });
	int def = 77;
	std::string text = "keep";
	EXPECT_EQ(range(34, false, def, text), "");
	EXPECT_EQ(range(49, false, def, text), "") << "not listed";
	EXPECT_EQ(def, 77);
	EXPECT_EQ(text, "keep");
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=4112 opt=1 cnt=1 cmds=34",
			  "ia ch=0 cmd=4112 opt=1 cnt=1 cmds=34" }));
}

TEST_F(UiFiles, NonListTypeLeavesTheOutputs)
{
	// Type 1 is no value list. The call still returns true, so success alone does not mean that
	// def and text were filled.
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 1, 4, { 1, 2 } });
	int def = 77;
	std::string text = "keep";
	EXPECT_EQ(range(49, true, def, text), "");
	EXPECT_EQ(def, 77);
	EXPECT_EQ(text, "keep");
}

TEST_F(UiFiles, FailedQueriesAreReportedAndGiveNothing)
{
	const char *listCheck
		= "SNS_SUCCESS == ia_ioctrl_v2(m_nCameraID-1, "
		  "IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))";
	const char *rangeCheck = "SNS_SUCCESS == doIaCmd(p_nCmd, IA_CMD_OPT_GET_PARAM_RNAGE, "
				 "(void*)(&stDynamicParam))";
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 4, { 4 } });
	int def = 77;
	std::string text = "keep";
	sim::ispSetFail(0, 4112, -1);
	std::string out = range(49, false, def, text);
	EXPECT_NE(out.find(listCheck), std::string::npos) << out;
	// The list query has to work again, or the call would stop there and never reach the range
	// query that fails next.
	sim::ispSetFail(0, 4112, 0);
	sim::ispSetFail(0, 49, -1);
	out = range(49, false, def, text);
	EXPECT_NE(out.find(rangeCheck), std::string::npos) << out;
	EXPECT_EQ(out.find("cmd=49 DefaltParam"), std::string::npos) << out;
	EXPECT_EQ(def, 77);
	EXPECT_EQ(text, "keep");
}

using UiFilesDeathTest = UiFiles;

TEST_F(UiFilesDeathTest, AbortNamesTheSignature)
{
	// The fast style forks at the statement, so the child inherits the assertion switch and the
	// failing query set up here.
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	sim::ispSetFail(0, 4112, -1);
	int def = 0;
	std::string text;
	EXPECT_DEATH(ctrl->getSensorParamRange(49, def, text),
		     "ISensorController\\.cpp:[0-9]+: bool "
		     "ISensorController::getSensorParamRange\\(int, int&, std::string&\\): "
		     "Assertion `bRet' failed");
}

TEST_F(UiFiles, QueryDroppedByTheLensLockIsNotRead)
{
	sim::ispSetDynamic(0, 1537, sim::Dynamic{ 0, 3, { 3, 6 } });
	sim::ispSetDynamic(0, 50, sim::Dynamic{ 0, 8, { 8 } });
	lockZoomFocus(true);
	int def = 77;
	std::string text = "keep";
	EXPECT_EQ(range(1537, false, def, text), "");
	EXPECT_EQ(def, 77);
	EXPECT_EQ(text, "keep");
	// The lock drops 1537 but not 50, whose value lands behind the untouched text as "keep8".
	EXPECT_EQ(range(50, true, def, text), "cmd=50 DefaltParam=8 strParamRange=keep8\n");

	lockZoomFocus(false);
	text.clear();
	EXPECT_EQ(range(1537, true, def, text), "cmd=1537 DefaltParam=3 strParamRange=3 6\n");
}

TEST_F(UiFiles, RangePrintedAtEveryDebugLevel)
{
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 1, { 1 } });
	for (int level : { 0, 9 }) {
		setDebugSwitch(level, false);
		int def = 0;
		std::string text;
		// The line is searched for, not compared whole, because a high debug level may add trace
		// output around it.
		const std::string out = range(49, true, def, text);
		EXPECT_NE(out.find("cmd=49 DefaltParam=1 strParamRange=1\n"), std::string::npos)
			<< level;
	}
}

TEST_F(UiFiles, EmptyFileListGivesEmptyTexts)
{
	for (int id : { 0, 1, -1, 1000 }) {
		EXPECT_EQ(ctrl->getUILanguageFile(id), "");
		EXPECT_EQ(ctrl->getUICommonFile(id), "");
	}
	// A count without entries is never read.
	Access::sysConf(*ctrl).nUIFileSum = 3;
	EXPECT_EQ(ctrl->getUILanguageFile(1), "");
	EXPECT_EQ(ctrl->getUICommonFile(1), "");
}

TEST_F(UiFiles, FileListLookupFallsBackToTheFirstEntry)
{
	char fr[] = "fr-lang";
	char frCommon[] = "fr-common";
	char de[] = "de-lang";
	UIFileEntry entries[2] = {};
	entries[0] = { 5, "fr", fr, frCommon };
	// The null common text belongs to an entry that does match, so id 7 yields an empty string and
	// not the first entry's "fr-common". Only ids without an entry, such as 6 and -1, fall back.
	entries[1] = { 7, "de", de, nullptr };
	SysConfig &conf = Access::sysConf(*ctrl);
	conf.pstUIFile = entries;
	conf.nUIFileSum = 2;
	EXPECT_EQ(ctrl->getUILanguageFile(7), "de-lang");
	EXPECT_EQ(ctrl->getUICommonFile(7), "");
	setDebugSwitch(7, false);
	testing::internal::CaptureStdout();
	EXPECT_EQ(ctrl->getUILanguageFile(6), "fr-lang");
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("LanguageId(6)\n"), std::string::npos) << out;
	EXPECT_EQ(ctrl->getUICommonFile(-1), "fr-common");
}

TEST_F(UiFiles, StyleFollowsTheCurrentRanges)
{
	const char *style = "<style><tab key=\"image\"><item id=\"49\" value=\"1\">"
			    "<option index=\"1\"/><option index=\"2\"/><option index=\"3\"/>"
			    "</item></tab></style>";
	// The text must come from the heap because TearDown frees it.
	Access::sysConf(*ctrl).szUIStyle = strdup(style);
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 2, { 1, 2, 3 } });
	const std::string all = ctrl->getUIStyleFile();
	sim::ispSetDynamic(0, 49, sim::Dynamic{ 0, 2, { 2 } });
	setDebugSwitch(7, false);
	testing::internal::CaptureStdout();
	const std::string one = ctrl->getUIStyleFile();
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("[sensor info] file:ISensorController.cpp fun:getUIStyleFile"),
		  std::string::npos)
		<< out;
	EXPECT_NE(out.find(one + "\n"), std::string::npos) << out;
	EXPECT_NE(all, one);
	EXPECT_NE(all.find("index=\"3\""), std::string::npos) << all;
	EXPECT_EQ(one.find("index=\"3\""), std::string::npos) << one;
	EXPECT_NE(one.find("index=\"2\""), std::string::npos) << one;
	// Options are filtered into the returned copy only. Were the stored text narrowed to option 2,
	// a later, wider range could not bring options 1 and 3 back.
	EXPECT_STREQ(Access::sysConf(*ctrl).szUIStyle, style);
}

// Before init there is no merged style text: the style is empty, the failed parse
// is reported, the ISP is only asked for its command list and nothing is stored.
TEST_F(UiFiles, StyleWithoutMergedTextDoesNotCrash)
{
	// A non-empty start value shows that the empty style came from the call.
	std::string style = "unset";
	const std::string out = stdoutOf([&] { style = ctrl->getUIStyleFile(); });

	EXPECT_EQ(style, "");
	EXPECT_TRUE(contains(out, "objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)")) << out;
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=4112 opt=1 cnt=0 cmds=" }));
	EXPECT_EQ(Access::sysConf(*ctrl).szUIStyle, nullptr);
}

} // namespace
