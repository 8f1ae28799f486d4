// Style merge: conditions, operations, read-back and bad input.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "config/SensorFile.h"
#include "persistence/DevicePaths.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

constexpr const char *kBase = "<style><tab key=\"a\"/><tab key=\"b\"/><tab key=\"c\"/></style>";

/// Keys of the root's children in order, e.g. "a,b,c".
std::string tabKeys(const std::string &style)
{
	TiXmlDocument doc;
	doc.Parse(style.c_str());
	std::string keys;
	const TiXmlElement *root = doc.RootElement();
	for (const TiXmlElement *tab = root ? root->FirstChildElement() : nullptr; tab;
	     tab = tab->NextSiblingElement()) {
		const char *key = tab->Attribute("key");
		keys += (keys.empty() ? "" : ",") + std::string(key ? key : "?");
	}
	return keys;
}

class MergeTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir("/tmp");
		makeDeviceDir("/mnt/mtd/log");
	}
	/// Merges \a diversity into \a style for \a detail; returns the merged text.
	std::string merge(const std::string &style, const char *diversity,
			  const std::string &detail)
	{
		ModuleConfig module = {};
		std::strncpy(module.szDetail, detail.c_str(), sizeof(module.szDetail) - 1);
		char *text = static_cast<char *>(std::malloc(style.size() + 1));
		std::memcpy(text, style.c_str(), style.size() + 1);
		EXPECT_EQ(mergeStyle(&module, &text, const_cast<char *>(diversity)), SNS_SUCCESS);
		const std::string saved = readDeviceFile("/tmp/merge_style.xml");
		EXPECT_EQ(std::strlen(text), saved.size());
		std::string merged = text;
		std::free(text);
		return merged;
	}
	bool logged(const std::string &text) const
	{
		return readDeviceFile(kErrorLog).find(text) != std::string::npos;
	}
};

struct MergeCase {
	const char *name;
	const char *diversity;
	const char *detail;
	const char *keys;
};

class MergeCases : public MergeTest, public ::testing::WithParamInterface<MergeCase>
{
};

TEST_P(MergeCases, ResultingTabs)
{
	const MergeCase &c = GetParam();
	EXPECT_EQ(tabKeys(merge(kBase, c.diversity, c.detail)), c.keys) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
	Operations, MergeCases,
	::testing::Values(
		MergeCase{ "field absent", "<m zz=\"1\"><Delete tab_key=\"a\"/></m>", "(ab=1)",
			   "a,b,c" },
		MergeCase{ "field absent, empty value accepted",
			   "<m zz=\"1,\"><Delete tab_key=\"a\"/></m>", "(ab=1)", "a,b,c" },
		MergeCase{ "delete", "<m ab=\"1\"><Delete tab_key=\"b\"/></m>", "(ab=1)", "a,c" },
		MergeCase{ "modify",
			   "<m ab=\"1\"><Modify tab_key=\"b\"><tab key=\"x\"/></Modify></m>",
			   "(ab=1)", "a,x,c" },
		MergeCase{ "add after",
			   "<m ab=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\"/><tab key=\"y\"/>"
			   "</AddAfter></m>",
			   "(ab=1)", "a,x,b,c" },
		MergeCase{ "five-character match", "<m ab=\"xx,cd123\"><Delete tab_key=\"a\"/></m>",
			   "(ab=cd1234)", "b,c" },
		MergeCase{ "shorter value differs", "<m ab=\"xx,cd12\"><Delete tab_key=\"a\"/></m>",
			   "(ab=cd1234)", "a,b,c" },
		MergeCase{ "whole value compared", "<m ab=\"1,2\"><Delete tab_key=\"a\"/></m>",
			   "(ab=1,2)", "b,c" },
		MergeCase{ "two matching attributes apply once",
			   "<m ab=\"1\" cd=\"2\"><AddAfter tab_key=\"a\"><tab "
			   "key=\"x\"/></AddAfter></m>",
			   "(ab=1)(cd=2)", "a,x,b,c" },
		MergeCase{ "second attribute matches",
			   "<m ab=\"9\" cd=\"2\"><Delete tab_key=\"c\"/></m>", "(ab=1)(cd=2)",
			   "a,b" },
		MergeCase{ "blocks in order",
			   "<m ab=\"1\"><AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter></m>"
			   "<n ab=\"1\"><Delete tab_key=\"x\"/><Delete tab_key=\"a\"/></n>",
			   "(ab=1)", "b,c" },
		MergeCase{ "unknown tab",
			   "<m ab=\"1\"><Modify tab_key=\"q\"><tab key=\"x\"/></Modify></m>",
			   "(ab=1)", "a,b,c" },
		MergeCase{ "lower-case operation",
			   "<m ab=\"1\"><modify tab_key=\"a\"><tab key=\"x\"/></modify></m>",
			   "(ab=1)", "a,b,c" },
		MergeCase{ "modify without content", "<m ab=\"1\"><Modify tab_key=\"a\"/></m>",
			   "(ab=1)", "a,b,c" },
		MergeCase{ "operation without tab_key", "<m ab=\"1\"><Delete/></m>", "(ab=1)",
			   "a,b,c" },
		MergeCase{ "block without attributes", "<m><Delete tab_key=\"a\"/></m>", "(ab=1)",
			   "a,b,c" },
		MergeCase{ "block without operations",
			   "<m ab=\"1\"/><n ab=\"1\"><Delete tab_key=\"a\"/></n>", "(ab=1)",
			   "b,c" },
		MergeCase{ "long detail value", "<m ab=\"abcde\"><Delete tab_key=\"a\"/></m>",
			   "(ab=abcdefghijklmnopqrstuvwxyz)", "b,c" },
		MergeCase{ "detail without closing parenthesis",
			   "<m ab=\"1\"><Delete tab_key=\"a\"/></m>", "(ab=1", "a,b,c" },
		MergeCase{ "detail without equals sign", "<m ab=\"1\"><Delete tab_key=\"a\"/></m>",
			   "(ab)(1)", "a,b,c" },
		MergeCase{ "detail without fields", "<m ab=\"1\"><Delete tab_key=\"a\"/></m>", "",
			   "a,b,c" },
		MergeCase{ "unknown operation", "<m ab=\"1\"><Rename tab_key=\"a\"/></m>", "(ab=1)",
			   "a,b,c" }));

TEST_F(MergeTest, DuplicateKeysTouchOnlyTheFirstTab)
{
	const char *style = "<s><tab key=\"a\" n=\"1\"/><tab key=\"a\" n=\"2\"/></s>";
	const std::string merged = merge(
		style, "<m ab=\"1\"><Modify tab_key=\"a\"><tab key=\"x\"/></Modify></m>", "(ab=1)");
	EXPECT_EQ(tabKeys(merged), "x,a");
	EXPECT_NE(merged.find("n=\"2\""), std::string::npos);
}

TEST_F(MergeTest, ResultEndsAtTheSavedLengthWhateverTheOldLength)
{
	const std::string big = "<style><tab key=\"a\"/></style>" + std::string(5000, ' ');
	const std::string merged = merge(big, "<m ab=\"1\"/>", "(zz=1)");
	EXPECT_EQ(tabKeys(merged), "a");
	EXPECT_LT(merged.size(), 100u);
}

struct BadInput {
	const char *name;
	const char *style;
	const char *diversity;
	const char *report;
	const char *function; ///< the exported function the report names
};

class MergeBadInput : public MergeTest, public ::testing::WithParamInterface<BadInput>
{
};

TEST_P(MergeBadInput, ReportsAndGoesOn)
{
	const BadInput &c = GetParam();
	merge(c.style, c.diversity, "(ab=1)");
	EXPECT_TRUE(logged(c.report)) << c.name;
	EXPECT_TRUE(logged(std::string("fun:") + c.function + " line:")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
	Texts, MergeBadInput,
	::testing::Values(
		BadInput{ "empty style", "", "<m ab=\"1\"><Delete tab_key=\"a\"/></m>",
			  "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", "mergeStyle" },
		BadInput{ "style not xml", "hello", "<m ab=\"1\"><Delete tab_key=\"a\"/></m>",
			  "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
			  "updateStyleTab" },
		BadInput{ "style without tabs", "<style/>",
			  "<m ab=\"1\"><Delete tab_key=\"a\"/></m>",
			  "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
			  "updateStyleTab" },
		BadInput{ "empty diversity", kBase, "",
			  "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)",
			  "mergeStyle" },
		BadInput{ "diversity without root", kBase, "<!-- nothing -->",
			  "NULL != (node_first = doc_style_div.RootElement())", "mergeStyle" },
		BadInput{ "diversity not xml", kBase, "garbage",
			  "NULL != (node_first = doc_style_div.RootElement())", "mergeStyle" },
		BadInput{ "matching block without operations", kBase, "<m ab=\"1\"/>",
			  "NULL != (node_second = node_first->FirstChildElement())",
			  "mergeStyle" }));

TEST_F(MergeTest, ConditionTracesNameMergeStyle)
{
	setDebugSwitch(6, false);
	testing::internal::CaptureStdout();
	merge(kBase, "<m zz=\"1\" ab=\"1\"><Delete tab_key=\"a\"/></m>", "(ab=1)");
	const std::string out = testing::internal::GetCapturedStdout();
	const std::string expected = "[sensor dbg] file:SensorFile.cpp fun:mergeStyle line:";
	size_t traces = 0;
	for (size_t at = out.find("modi_attr->Name()("); at != std::string::npos;
	     at = out.find("modi_attr->Name()(", at + 1), ++traces) {
		const size_t header = out.rfind("[sensor dbg]", at);
		ASSERT_NE(header, std::string::npos);
		EXPECT_EQ(out.compare(header, expected.size(), expected), 0)
			<< out.substr(header, at - header);
	}
	// zz examined and not matched, ab examined and matched, one operation bracketed.
	EXPECT_EQ(traces, 6u);
}

TEST_F(MergeTest, MergedDocumentIsTracedInMagenta)
{
	setDebugSwitch(7, false);
	testing::internal::CaptureStdout();
	const std::string merged
		= merge(kBase, "<m ab=\"1\"><Delete tab_key=\"b\"/></m>", "(ab=1)");
	const std::string out = testing::internal::GetCapturedStdout();
	const std::string header
		= "\033[0m\033[35m[sensor info] file:SensorFile.cpp fun:mergeStyle line:";
	const size_t at = out.find(header);
	ASSERT_NE(at, std::string::npos) << out;
	const size_t message = out.find('\n', at) + 1;
	EXPECT_EQ(out.compare(message, merged.size() + 1, merged + "\n"), 0) << out.substr(at);
}

using MergeDeathTest = MergeTest;

TEST_F(MergeDeathTest, AbortsNameTheSignatures)
{
	GTEST_FLAG_SET(death_test_style, "fast");
	setDebugSwitch(1, true);
	EXPECT_DEATH(merge(kBase, "", "(ab=1)"),
		     "SensorFile\\.cpp:[0-9]+: int mergeStyle\\(ModuleConfig\\*, char\\*\\*, "
		     "char\\*\\): Assertion `bRet' failed");
	TiXmlDocument empty;
	EXPECT_DEATH(updateStyleTab(&empty, "Delete", "a", nullptr),
		     "SensorFile\\.cpp:[0-9]+: int updateStyleTab\\(TiXmlDocument\\*, const "
		     "char\\*, const char\\*, const TiXmlElement\\*\\): Assertion `bRet' failed");
}

TEST_F(MergeTest, UnsavedMergeKeepsTheMergedText)
{
	removeDeviceFile("/tmp");
	ASSERT_FALSE(deviceFileExists("/tmp"));
	ModuleConfig module = {};
	std::strcpy(module.szDetail, "(ab=1)");
	char *text = strdup(kBase);
	EXPECT_EQ(mergeStyle(&module, &text,
			     const_cast<char *>("<m ab=\"1\"><Delete tab_key=\"b\"/></m>")),
		  SNS_SUCCESS);
	EXPECT_EQ(tabKeys(text), "a,c");
	std::free(text);
}

TEST_F(MergeTest, ConcurrentMergesKeepTheirOwnResults)
{
	auto mergeMany = [&](const char *deleted, const char *expected) {
		for (int i = 0; i < 30; ++i) {
			ModuleConfig module = {};
			std::strcpy(module.szDetail, "(ab=1)");
			char *text = strdup(kBase);
			const std::string diversity = std::string("<m ab=\"1\"><Delete tab_key=\"")
				+ deleted + "\"/></m>";
			mergeStyle(&module, &text, const_cast<char *>(diversity.c_str()));
			EXPECT_EQ(tabKeys(text), expected);
			std::free(text);
		}
	};
	std::thread other(mergeMany, "a", "b,c");
	mergeMany("c", "a,b");
	other.join();
}

/// Merges, in a child process, a style whose tab "b" the diversity deletes; runs
/// \a meanwhile while the child traces its saved document, a trace longer than a pipe
/// holds, so that it waits there until the pipe is read. True when the child's text
/// came out as its own merge.
bool mergeInChildWhile(const std::function<void()> &meanwhile)
{
	const std::string own = "<style><tab key=\"own\" pad=\"" + std::string(512 * 1024, 'x')
		+ "\"/><tab key=\"b\"/></style>";
	int out[2];
	if (::pipe(out) != 0)
		return false;
	std::fflush(stdout);
	const pid_t pid = ::fork();
	if (pid < 0)
		return false;
	if (pid == 0) {
		::close(out[0]);
		::dup2(out[1], STDOUT_FILENO);
		ModuleConfig module = {};
		std::strcpy(module.szDetail, "(ab=1)");
		char *text = strdup(own.c_str());
		mergeStyle(&module, &text,
			   const_cast<char *>("<m ab=\"1\"><Delete tab_key=\"b\"/></m>"));
		std::fflush(stdout);
		::_exit(tabKeys(text) == "own" ? 0 : 1);
	}
	::close(out[1]);
	// The child ends and is reaped however this returns: a throw from meanwhile
	// must not leave it blocked on the pipe.
	struct Child {
		pid_t pid;
		int pipe;
		int status = -1;
		~Child()
		{
			if (pipe >= 0)
				::close(pipe);
			if (pid > 0) {
				::kill(pid, SIGKILL);
				::waitpid(pid, &status, 0);
			}
		}
	} child{ pid, out[0] };
	const std::string traced = "[sensor info] file:SensorFile.cpp fun:mergeStyle";
	std::string seen;
	char chunk[4096];
	for (ssize_t got; seen.find(traced) == std::string::npos
	     && (got = ::read(child.pipe, chunk, sizeof chunk)) > 0;)
		seen.append(chunk, static_cast<size_t>(got));
	EXPECT_NE(seen.find(traced), std::string::npos);
	meanwhile();
	while (::read(child.pipe, chunk, sizeof chunk) > 0) { }
	EXPECT_EQ(::waitpid(pid, &child.status, 0), pid);
	child.pid = 0;
	return WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
}

TEST_F(MergeTest, MergeOfAnotherProcessIsNotTakenForOwn)
{
	setDebugSwitch(7, false);
	EXPECT_TRUE(mergeInChildWhile([&] {
		testing::internal::CaptureStdout();
		EXPECT_EQ(
			tabKeys(merge(kBase, "<m ab=\"1\"><Delete tab_key=\"a\"/></m>", "(ab=1)")),
			"b,c");
		testing::internal::GetCapturedStdout();
	}));
}

TEST_F(MergeTest, MergeFileReplacedByOneOf4GiBLessOneByteIsNotReadBack)
{
	// Its length plus the terminator is 0 in a 32-bit size.
	setDebugSwitch(7, false);
	EXPECT_TRUE(mergeInChildWhile([&] {
		writeDeviceFile("/tmp/merge_style.xml", "");
		std::filesystem::resize_file(sim::hostPath("/tmp/merge_style.xml"), UINT32_MAX);
	}));
}

TEST_F(MergeTest, NullDiversityIsReported)
{
	ModuleConfig module = {};
	char *text = strdup(kBase);
	EXPECT_EQ(mergeStyle(&module, &text, nullptr), SNS_SUCCESS);
	EXPECT_EQ(tabKeys(text), "a,b,c");
	std::free(text);
	EXPECT_TRUE(logged("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"));
}

TEST_F(MergeTest, StyleThatDoesNotParseWholeGivesNoTabs)
{
	const char *diversity = "<m zz=\"1\"><Delete tab_key=\"a\"/></m>";
	for (const char *style : { "<style><tab key=\"a\"/><tab key=\"b\"><tab key=", // cut short
				   "<style><tab key=\"a\"/></style>trailing text",
				   "<style><tab key=\"a\"/></style>text<tab key=\"b\"/>" }) {
		EXPECT_EQ(merge(style, diversity, "(ab=1)"), "") << style;
		EXPECT_TRUE(logged("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)")) << style;
		removeDeviceFile(kErrorLog);
	}
	// Blanks after the root are no text.
	EXPECT_EQ(tabKeys(merge(std::string(kBase) + " \n\t", diversity, "(ab=1)")), "a,b,c");
}

TEST_F(MergeTest, DeeplyNestedTextIsRefusedNotRecursedInto)
{
	std::string deep;
	for (int i = 0; i < 200000; ++i)
		deep += "<t key=\"a\">";
	const std::string merged = merge(deep, "<m ab=\"1\"><Delete tab_key=\"a\"/></m>", "(ab=1)");
	EXPECT_EQ(merged, "");
	EXPECT_TRUE(logged("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"));

	// Neither a quoted "/>" nor a UTF-8 lead byte that takes an end tag along
	// hides a level from the depth scan.
	for (const char *level : { "<t v=\"/>\">", "<t>\xF0</t>" }) {
		std::string hidden;
		for (int i = 0; i < 200000; ++i)
			hidden += level;
		EXPECT_EQ(merge(hidden, "<m/>", "(ab=1)"), "") << level;
	}
}

TEST_F(MergeTest, HugeStyleIsMerged)
{
	std::string style = "<style>";
	for (int i = 0; i < 20000; ++i)
		style += "<tab key=\"t" + std::to_string(i) + "\"><c id=\"1\" value=\"2\"/></tab>";
	style += "</style>";
	const std::string merged
		= merge(style, "<m ab=\"1\"><Delete tab_key=\"t19999\"/></m>", "(ab=1)");
	EXPECT_EQ(merged.find("t19999"), std::string::npos);
	EXPECT_NE(merged.find("t19998"), std::string::npos);
}

TEST(UpdateStyleTab, NullArgumentsChangeNothing)
{
	TiXmlDocument doc;
	doc.Parse(kBase);
	TiXmlElement content("tab");
	content.SetAttribute("key", "x");
	EXPECT_EQ(updateStyleTab(&doc, nullptr, "a", &content), 0);
	EXPECT_EQ(updateStyleTab(&doc, "Delete", nullptr, nullptr), 0);
	EXPECT_EQ(updateStyleTab(nullptr, "Delete", "a", nullptr), 0);
	TiXmlPrinter printer;
	doc.Accept(&printer);
	EXPECT_EQ(tabKeys(printer.Str()), "a,b,c");
	EXPECT_EQ(updateStyleTab(&doc, "AddAfter", "c", &content), 0);
	printer = TiXmlPrinter();
	doc.Accept(&printer);
	EXPECT_EQ(tabKeys(printer.Str()), "a,b,c,x");
}

} // namespace
