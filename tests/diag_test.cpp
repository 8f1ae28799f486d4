// Debug switch, trace classes, error log and checks.
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "diag/KRRuntimeError.h"
#include "diag/SensorTrace.h"
#include "persistence/DevicePaths.h"
#include "support/DeviceFixture.h"

namespace {

class DiagTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir("/mnt/mtd/log");
	}

	/// Emits one message of every class and returns what reached stdout.
	static std::string emitAll()
	{
		testing::internal::CaptureStdout();
		SNS_DBG("dbg-msg\n");
		SNS_INFO("info-msg\n");
		SNS_WARN("warn-msg\n");
		SNS_WARN_LOGGED("logged-msg\n");
		SNS_ERR("err-msg\n");
		SNS_CHECK_T(false, "cond-text", "detail %d\n", 7);
		return testing::internal::GetCapturedStdout();
	}
};

struct SwitchCase {
	const char *name;
	const char *content; ///< nullptr: no switch file
	bool dbg, info, warn, err, assertShown;
	int level;
	bool assertOn;
};

const SwitchCase kSwitchCases[] = {
	{ "missing", nullptr, false, false, false, false, true, 1, false },
	{ "empty", "", false, false, false, false, true, 1, false },
	{ "level6", "6\n0\n", true, false, true, true, true, 6, false },
	{ "level7", "7\n0\n", true, true, true, true, true, 7, false },
	{ "level4only", "4\n", false, false, true, false, true, 4, false },
	{ "letters", "abc\n", false, false, false, false, true, 0, false },
	{ "negative", "-1\n", false, false, false, false, false, -1, false },
	{ "emptyFirstLine", "\n1\n", false, false, false, false, true, 1, true },
	{ "leadingBlanks", "  5x\n 2\n", false, false, true, false, true, 5, true },
};

class SwitchTest : public DiagTest, public testing::WithParamInterface<SwitchCase>
{
};

TEST_P(SwitchTest, ClassesShownAndLoggedByLevel)
{
	const SwitchCase &c = GetParam();
	if (c.content)
		writeDeviceFile("/mnt/mtd/sign/Debug.sign", c.content);

	// Assertions would abort here; the switch itself is checked below.
	if (c.assertOn) {
		updateDebugLevel();
		EXPECT_TRUE(g_bEnAssert);
		EXPECT_EQ(g_nDebugLevel, c.level);
		return;
	}

	std::string out = emitAll();
	EXPECT_EQ(out.find("dbg-msg") != std::string::npos, c.dbg);
	EXPECT_EQ(out.find("info-msg") != std::string::npos, c.info);
	EXPECT_EQ(out.find("warn-msg") != std::string::npos, c.warn);
	EXPECT_EQ(out.find("logged-msg") != std::string::npos, c.warn);
	EXPECT_EQ(out.find("err-msg") != std::string::npos, c.err);
	EXPECT_EQ(out.find("cond-text   ~~~Assertion failed.\n") != std::string::npos,
		  c.assertShown);
	EXPECT_EQ(g_nDebugLevel, c.level);
	EXPECT_FALSE(g_bEnAssert);

	std::string log = readDeviceFile(kErrorLog);
	EXPECT_EQ(log.find("warn-msg") != std::string::npos, c.warn);
	// A logged warning reaches the log at every level, with its header.
	EXPECT_NE(log.find("[sensor warn] logged-msg"), std::string::npos);
	EXPECT_NE(log.find("fun:emitAll"), std::string::npos);
	EXPECT_EQ(log.find("detail 7") != std::string::npos, c.assertShown);
	EXPECT_EQ(log.find("dbg-msg"), std::string::npos);
	EXPECT_EQ(log.find("err-msg"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Switch, SwitchTest, testing::ValuesIn(kSwitchCases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(DiagTest, HeaderAndColoursAreWrittenInOrder)
{
	setDebugSwitch(6, false);
	testing::internal::CaptureStdout();
	SNS_DBG("hello %d\n", 5);
	SNS_DBG_LINE_C(diag::kColourGreen, "cont\n");
	int line = __LINE__ - 2;
	std::string out = testing::internal::GetCapturedStdout();
	std::string expected = "\033[0m\033[0m[sensor dbg] file:diag_test.cpp fun:TestBody line:"
		+ std::to_string(line) + "\nhello 5\n\033[0m" + "\033[0m\033[32mcont\n\033[0m";
	EXPECT_EQ(out, expected);
}

TEST_F(DiagTest, FailedCheckIsRedAndLoggedWithHeader)
{
	testing::internal::CaptureStdout();
	SNS_CHECK_T(1 == 2, "1 == 2", "");
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out.rfind("\033[0m\033[31m[sensor assert] file:diag_test.cpp fun:TestBody", 0),
		  0u)
		<< out;
	std::string log = readDeviceFile(kErrorLog);
	EXPECT_NE(log.find("file:diag_test.cpp fun:TestBody line:"), std::string::npos);
	EXPECT_NE(log.find("1 == 2   ~~~Assertion failed."), std::string::npos);
}

TEST_F(DiagTest, SwitchFileIsReadAtEveryTracePoint)
{
	EXPECT_EQ(emitAll().find("dbg-msg"), std::string::npos);
	setDebugSwitch(7, false);
	EXPECT_NE(emitAll().find("info-msg"), std::string::npos);
	removeDeviceFile("/mnt/mtd/sign/Debug.sign");
	EXPECT_EQ(emitAll().find("warn-msg"), std::string::npos);
	EXPECT_EQ(g_nDebugLevel, 1);
}

// Every trace point rewrites the switches; under ThreadSanitizer this shows
// that concurrent trace points do not race on them.
TEST_F(DiagTest, TracePointsOnSeveralThreadsShareTheSwitches)
{
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([] {
			for (int i = 0; i < 200; ++i)
				SNS_DBG("hidden %d\n", i);
		});
	for (int level : { 2, 5, 3 })
		setDebugSwitch(level, false);
	for (std::thread &thread : threads)
		thread.join();
	updateDebugLevel();
	EXPECT_EQ(diag::debugLevel(), 3);
	EXPECT_FALSE(diag::assertEnabled());
}

TEST_F(DiagTest, LongLogLineIsCut)
{
	setDebugSwitch(4, false);
	std::string longText(2000, 'x');
	testing::internal::CaptureStdout();
	SNS_WARN("%s\n", longText.c_str());
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find(longText), std::string::npos);
	std::string log = readDeviceFile(kErrorLog);
	EXPECT_NE(log.find(std::string(499, 'x')), std::string::npos);
	EXPECT_EQ(log.find(std::string(500, 'x')), std::string::npos);
}

TEST_F(DiagTest, LongLogLineIsCutBetweenCharacters)
{
	setDebugSwitch(4, false);
	struct Case {
		std::string text;
		std::string kept; ///< what the log keeps of it
	} cases[] = {
		{ std::string(498, 'x') + "\u00e9", std::string(498, 'x') },
		{ std::string(497, 'x') + "\u20ac", std::string(497, 'x') },
		{ std::string(496, 'x') + "\U0001F600", std::string(496, 'x') },
		{ std::string(497, 'x') + "\u00e9", std::string(497, 'x') + "\u00e9" },
	};
	for (const Case &c : cases) {
		removeDeviceFile(kErrorLog);
		testing::internal::CaptureStdout();
		SNS_WARN("%s\n", c.text.c_str());
		testing::internal::GetCapturedStdout();
		const std::string log = readDeviceFile(kErrorLog);
		EXPECT_TRUE(log.ends_with("] " + c.kept + "\n")) << log.substr(log.size() - 8);
	}
}

using DiagNoLogDirTest = DeviceFixture;

TEST_F(DiagNoLogDirTest, MissingLogDirectoryIsHarmless)
{
	testing::internal::CaptureStdout();
	SNS_CHECK_T(false, "no-log", "");
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("no-log"), std::string::npos);
	EXPECT_FALSE(deviceFileExists(kErrorLog));
}

using DiagDeathTest = DiagTest;

TEST_F(DiagDeathTest, FailedCheckAbortsWhenAssertionsAreOn)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	EXPECT_DEATH(SNS_CHECK_T(false, "must-hold", ""), "bRet");
}

TEST_F(DiagDeathTest, AbortingCheckFlushesTheTracesBeforeIt)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	EXPECT_DEATH(
		{
			// Standard output as a pipe would hold it: fully buffered, here into
			// standard error, which the death test reads.
			std::fflush(stdout);
			::dup2(2, 1);
			std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
			SNS_CHECK_T(false, "held-in-the-buffer", "detail-line\n");
		},
		"held-in-the-buffer   ~~~Assertion failed.\n(.|\n)*detail-line");
}

TEST_F(DiagTest, FailedCheckGoesOnWhenAssertionsAreOff)
{
	int after = 0;
	testing::internal::CaptureStdout();
	SNS_CHECK_T(after == 1, "after == 1", "");
	after = 2;
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(after, 2);
}

TEST(RuntimeError, NullTextGivesEmptyMessage)
{
	const char *text = nullptr;
	EXPECT_STREQ(KRRuntimeError(text).what(), "");
	EXPECT_STREQ(KRRuntimeError(std::string("abc")).what(), "abc");
}

TEST(RuntimeError, ThrowErrorPrintsAndThrowsTheReport)
{
	const std::string report = "SafePointer Report:17function_obj_baseIiE x";
	testing::internal::CaptureStdout();
	try {
		throw_error2("x");
		FAIL() << "no throw";
	} catch (const KRRuntimeError &e) {
		EXPECT_EQ(std::string(e.what()), report);
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(), report + "\n");
}

} // namespace
