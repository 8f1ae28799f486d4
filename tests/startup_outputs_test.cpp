// Every observable output of start-up, style, sets, switches and reset on each sample
// image, compared with the digests recorded in tests/golden/startup/ (one line per
// output: name, size, 64-bit FNV-1a).
//
// SENSOR_GOLDEN_WRITE=<dir> writes this run's digests into <dir>, named as the
// recorded ones, and beside each its outputs in full (<name>.full): a run of the
// recorded commit and one of the working tree then compare with diff.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeys.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace startup_outputs {

struct ImageRun {
	const char *kind;
	int channel;
};

constexpr ImageRun kImageRuns[] = {
	{ "ipc", 1 }, { "dome", 1 }, { "lpr", 1 }, { "thermal", 1 }, { "thermal", 2 },
};

std::string fileNameOf(const ImageRun &run)
{
	return std::string(run.kind) + "-" + std::to_string(run.channel) + ".txt";
}

/// Trace text with the source line of each header replaced by "#": the lines
/// move with every edit of the sources, the rest of the header does not.
std::string withoutLineNumbers(const std::string &text)
{
	std::string out;
	out.reserve(text.size());
	size_t at = 0;
	while (true) {
		const size_t hit = text.find(" line:", at);
		if (hit == std::string::npos)
			break;
		out.append(text, at, hit + 6 - at);
		at = hit + 6;
		if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
			out += '#';
			while (at < text.size()
			       && std::isdigit(static_cast<unsigned char>(text[at])))
				++at;
		}
	}
	out.append(text, at, std::string::npos);
	return out;
}

std::string hexOf(const std::string &bytes)
{
	std::string out;
	char digits[4];
	for (size_t i = 0; i < bytes.size(); ++i) {
		std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
		out += digits;
		out += (i % 32 == 31) ? '\n' : ' ';
	}
	return out + "\n";
}

std::string pairsOf(const std::vector<KeyVal> &records)
{
	std::string out;
	for (const KeyVal &r : records)
		out += std::to_string(r.key) + "=" + std::to_string(static_cast<int>(r.value))
			+ "\n";
	return out;
}

/// 64-bit FNV-1a of \a bytes: a stable digest, the same on every platform.
uint64_t digestOf(const std::string &bytes)
{
	uint64_t hash = 14695981039346656037ull;
	for (const char c : bytes) {
		hash ^= static_cast<unsigned char>(c);
		hash *= 1099511628211ull;
	}
	return hash;
}

/// The outputs of one run, as named sections of text.
class Recording
{
public:
	void add(const std::string &name, const std::string &text)
	{
		m_sections.push_back({ name, text });
	}
	/// All sections in full, for a comparison by hand.
	std::string text() const
	{
		std::string out;
		for (const auto &[name, body] : m_sections)
			out += "==== " + name + "\n" + body
				+ (body.empty() || body.back() == '\n' ? "" : "\n");
		return out;
	}
	/// One line per section: its name, its size and its digest.
	std::string digests() const
	{
		std::string out;
		char digest[24];
		for (const auto &[name, body] : m_sections) {
			std::snprintf(digest, sizeof digest, "%016llx",
				      static_cast<unsigned long long>(digestOf(body)));
			out += name + " " + std::to_string(body.size()) + " " + digest + "\n";
		}
		return out;
	}

private:
	std::vector<std::pair<std::string, std::string>> m_sections;
};

/// The lines of \a actual that \a expected does not hold, and the reverse.
std::string differingLines(const std::string &actual, const std::string &expected)
{
	auto linesOf = [](const std::string &text) {
		std::vector<std::string> lines;
		std::istringstream in(text);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	};
	const std::vector<std::string> now = linesOf(actual);
	const std::vector<std::string> recorded = linesOf(expected);
	std::string out;
	for (const std::string &line : recorded)
		if (std::find(now.begin(), now.end(), line) == now.end())
			out += "  recorded: " + line + "\n";
	for (const std::string &line : now)
		if (std::find(recorded.begin(), recorded.end(), line) == recorded.end())
			out += "  now:      " + line + "\n";
	return out;
}

class StartupOutputs : public ControllerFixture, public ::testing::WithParamInterface<ImageRun>
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage(GetParam().kind);
		sim::setLocalTime(12, 0);
		// Every class shown: each trace point's text is part of the recording.
		setDebugSwitch(7, false);
	}

	/// Runs \a step and records what it printed, sent to the ISP and how many
	/// existence tests it made.
	template <typename Step> void record(const std::string &name, Step &&step)
	{
		sim::clearJournal();
		sim::resetFileStats();
		const std::string printed = stdoutOf(step);
		const uint64_t exists = sim::fileStats().exists;
		std::string journal;
		for (const std::string &line : sim::journal())
			journal += line + "\n";
		m_recording.add(name + ".trace", withoutLineNumbers(printed));
		m_recording.add(name + ".isp", journal);
		m_recording.add(name + ".exists", std::to_string(exists) + "\n");
	}

	/// Waits until the scheme thread started by a reset has entered its first wait.
	static void awaitNewThreadParked()
	{
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (sim::blockedWaits() == 0 && std::chrono::steady_clock::now() < limit)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		ASSERT_EQ(sim::blockedWaits(), 1u) << "the scheme thread did not reach its wait";
	}

	/// The files and values that start-up leaves.
	void recordState(const std::string &name)
	{
		ISensorController &c = *ctrl;
		m_recording.add(name + ".merge_file", readDeviceFile("/tmp/merge_style.xml"));
		const char *style = Access::sysConf(c).szUIStyle;
		m_recording.add(name + ".style_text", style ? style : "<null>");
		m_recording.add(name + ".factory",
				pairsOf(Access::scheme(c, Access::schemeSum(c))));
		std::vector<std::string> files;
		for (const auto &entry : std::filesystem::directory_iterator(
			     sim::hostPath("/mnt/mtd/code/config_file")))
			files.push_back(entry.path().filename().string());
		std::sort(files.begin(), files.end());
		for (const std::string &file : files)
			m_recording.add(name + "." + file,
					hexOf(readDeviceFile("/mnt/mtd/code/config_file/" + file)));
		m_recording.add(name + ".error_log", withoutLineNumbers(errorLog()));
	}

	/// Every factory entry with its value changed, as one pair text.
	std::string changedPairs()
	{
		std::string text;
		for (const KeyVal &r : Access::scheme(*ctrl, Access::schemeSum(*ctrl)))
			text += "(" + std::to_string(r.key) + ","
				+ std::to_string(static_cast<int>(r.value ^ 1u)) + ")";
		return text;
	}

	Recording m_recording;
};

TEST_P(StartupOutputs, StayAsRecorded)
{
	const ImageRun &run = GetParam();
	record("init",
	       [&] { start(imageModule(static_cast<size_t>(run.channel - 1)), run.channel); });
	recordState("init");

	std::string style;
	record("style", [&] { style = ctrl->getUIStyleFile(); });
	m_recording.add("style.result", style);

	int result = 0;
	record("set_one", [&] {
		int value = 0;
		ctrl->getParameter(KEY_BRIGHTNESS, value);
		result = ctrl->setParameter(KEY_BRIGHTNESS, value ^ 1, true);
	});
	m_recording.add("set_one.result", std::to_string(result) + "\n");
	const std::string pairs = changedPairs();
	record("set_pairs", [&] { result = ctrl->setParameters(pairs, true); });
	m_recording.add("set_pairs.result", std::to_string(result) + "\n");

	bool switched = false;
	record("switch_1", [&] { switched = ctrl->setParamScheme(1); });
	record("switch_0", [&] { switched = ctrl->setParamScheme(0) && switched; });
	m_recording.add("switch.result", std::to_string(switched) + "\n");

	record("reset", [&] {
		switched = ctrl->resetParameters();
		awaitNewThreadParked();
	});
	m_recording.add("reset.result", std::to_string(switched) + "\n");
	recordState("reset");

	if (const char *dir = std::getenv("SENSOR_GOLDEN_WRITE")) {
		const std::filesystem::path out(dir);
		std::filesystem::create_directories(out);
		std::ofstream(out / fileNameOf(run), std::ios::binary) << m_recording.digests();
		std::ofstream(out / (fileNameOf(run) + ".full"), std::ios::binary)
			<< m_recording.text();
	}
	const std::string actual = m_recording.digests();
	const std::string expected = readHostFile(std::filesystem::path(SENSOR_SOURCE_DIR)
						  / "tests/golden/startup" / fileNameOf(run));
	ASSERT_FALSE(expected.empty()) << "no recording " << fileNameOf(run);
	EXPECT_TRUE(actual == expected)
		<< "sections that changed (SENSOR_GOLDEN_WRITE=<dir> writes them in full):\n"
		<< differingLines(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Images, StartupOutputs, ::testing::ValuesIn(kImageRuns),
			 [](const ::testing::TestParamInfo<ImageRun> &info) {
				 return std::string(info.param.kind) + "_ch"
					 + std::to_string(info.param.channel);
			 });

} // namespace startup_outputs
