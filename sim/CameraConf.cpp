// The camera.conf language: one statement a line, '#' starts a comment.
//
//   [ch=N] dynamic CMD default=D [type=T] [items=V1,V2,...]
//   [ch=N] value CMD V
//   [ch=N] fail CMD CODE
//   [ch=N] status CMD S
//   [ch=N] dn day|night
//   [ch=N] version TEXT
//   stream fps=F encoder=E height=H
//   fault open|write|sync|rename|dirsync|remove nospace|readonly|ioerror|powercut [after=N]
//   fault off
//
// Without ch=N a statement applies to every IA channel. Numbers are decimal.
#include "sim/sim.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/ia.h"
#include "sim/SimInternal.h"

namespace sim {
namespace {

struct Statement {
	int channel = -1;
	std::vector<std::string> words;
	std::string rest; ///< the text after the keyword, for "version"
};

bool toInt(const std::string &text, int &out)
{
	if (text.empty())
		return false;
	char *end = nullptr;
	errno = 0;
	long value = std::strtol(text.c_str(), &end, 10);
	if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
		return false;
	out = static_cast<int>(value);
	return true;
}

bool toIntList(const std::string &text, std::vector<int> &out)
{
	if (text.empty())
		return false;
	std::stringstream items(text);
	std::string item;
	while (std::getline(items, item, ',')) {
		int value = 0;
		if (!toInt(item, value))
			return false;
		out.push_back(value);
	}
	return text.back() != ',';
}

/// Splits "key=value"; false when there is no '='.
bool keyValue(const std::string &word, std::string &key, std::string &value)
{
	std::size_t equals = word.find('=');
	if (equals == std::string::npos)
		return false;
	key = word.substr(0, equals);
	value = word.substr(equals + 1);
	return true;
}

bool failWith(const std::string &line, const char *reason)
{
	std::fprintf(stderr, "camera.conf: %s: \"%s\"\n", reason, line.c_str());
	return false;
}

bool applyDynamic(const Statement &st, const std::string &line)
{
	int cmd = 0;
	if (st.words.size() < 3 || !toInt(st.words[1], cmd))
		return failWith(line, "dynamic needs CMD and default=D");
	Dynamic dynamic;
	bool hasDefault = false;
	for (std::size_t i = 2; i < st.words.size(); ++i) {
		std::string key, value;
		if (!keyValue(st.words[i], key, value))
			return failWith(line, "dynamic field is not key=value");
		bool good = key == "default" ? (hasDefault = toInt(value, dynamic.defaultValue))
			: key == "type"	     ? toInt(value, dynamic.type)
			: key == "items"     ? toIntList(value, dynamic.items)
					     : false;
		if (!good)
			return failWith(line, "bad dynamic field");
	}
	if (!hasDefault)
		return failWith(line, "dynamic needs default=D");
	if (!detail::ispAddDynamic(st.channel, cmd, dynamic))
		return failWith(line, "dynamic list holds 16 commands at most");
	return true;
}

/// "value", "fail" and "status": a keyword with two numbers.
bool applyPair(const Statement &st, const std::string &line)
{
	int cmd = 0;
	int number = 0;
	if (st.words.size() != 3 || !toInt(st.words[1], cmd) || !toInt(st.words[2], number))
		return failWith(line, "expected KEYWORD CMD NUMBER");
	if (st.words[0] == "value")
		ispSetValue(st.channel, cmd, number);
	else if (st.words[0] == "fail")
		ispSetFail(st.channel, cmd, number);
	else
		ispSetExecStatus(st.channel, cmd, number);
	return true;
}

bool applyDayNight(const Statement &st, const std::string &line)
{
	if (st.words.size() != 2 || (st.words[1] != "day" && st.words[1] != "night"))
		return failWith(line, "expected dn day or dn night");
	ispSetNight(st.channel, st.words[1] == "night");
	return true;
}

bool applyStream(const Statement &st, const std::string &line)
{
	int fps = 0, encoder = 0, height = 0;
	bool seen[3] = { false, false, false };
	for (std::size_t i = 1; i < st.words.size(); ++i) {
		std::string key, value;
		int *target = nullptr;
		if (keyValue(st.words[i], key, value)) {
			int index = key == "fps"   ? 0
				: key == "encoder" ? 1
				: key == "height"  ? 2
						   : -1;
			int *targets[] = { &fps, &encoder, &height };
			if (index >= 0 && !seen[index]) {
				seen[index] = true;
				target = targets[index];
			}
		}
		if (!target || !toInt(value, *target))
			return failWith(line, "bad stream field");
	}
	if (!seen[0] || !seen[1] || !seen[2])
		return failWith(line, "stream needs fps=, encoder= and height=");
	videoStream().addStream(AVStreamParam(fps, encoder, height));
	return true;
}

struct Named {
	const char *name;
	int value;
};

constexpr Named kFileCalls[] = {
	{ "open", int(FileCall::Open) },       { "write", int(FileCall::Write) },
	{ "sync", int(FileCall::Sync) },       { "rename", int(FileCall::Rename) },
	{ "dirsync", int(FileCall::SyncDir) }, { "remove", int(FileCall::Remove) },
};
constexpr Named kFileFaults[] = {
	{ "nospace", int(FileFault::NoSpace) },
	{ "readonly", int(FileFault::ReadOnly) },
	{ "ioerror", int(FileFault::IoError) },
	{ "powercut", int(FileFault::PowerCut) },
};

template <std::size_t N> bool lookUp(const Named (&table)[N], const std::string &name, int &out)
{
	for (const Named &entry : table)
		if (name == entry.name) {
			out = entry.value;
			return true;
		}
	return false;
}

bool applyFault(const Statement &st, const std::string &line)
{
	if (st.channel >= 0)
		return failWith(line, "fault takes no channel");
	if (st.words.size() == 2 && st.words[1] == "off") {
		clearFileFaults();
		return true;
	}
	int call = 0, fault = 0, after = 0;
	if (st.words.size() < 3 || st.words.size() > 4 || !lookUp(kFileCalls, st.words[1], call)
	    || !lookUp(kFileFaults, st.words[2], fault))
		return failWith(line, "expected fault CALL FAULT [after=N] or fault off");
	std::string key, value;
	if (st.words.size() == 4
	    && (!keyValue(st.words[3], key, value) || key != "after" || !toInt(value, after)
		|| after < 0))
		return failWith(line, "bad fault field");
	failFileCall(FileCall(call), FileFault(fault), static_cast<unsigned long>(after));
	return true;
}

bool applyStatement(const Statement &st, const std::string &line)
{
	const std::string &keyword = st.words[0];
	if (keyword == "dynamic")
		return applyDynamic(st, line);
	if (keyword == "value" || keyword == "fail" || keyword == "status")
		return applyPair(st, line);
	if (keyword == "dn")
		return applyDayNight(st, line);
	if (keyword == "version") {
		if (st.rest.empty())
			return failWith(line, "version needs a text");
		ispSetVersion(st.channel, st.rest);
		return true;
	}
	if (keyword == "stream")
		return applyStream(st, line);
	if (keyword == "fault")
		return applyFault(st, line);
	return failWith(line, "unknown statement");
}

} // namespace

bool applyConfLine(const std::string &line)
{
	std::string text = detail::trimmed(line.substr(0, line.find('#')));
	if (text.empty())
		return true;
	Statement st;
	std::istringstream words(text);
	for (std::string word; words >> word;)
		st.words.push_back(word);
	if (st.words[0].rfind("ch=", 0) == 0) {
		if (!toInt(st.words[0].substr(3), st.channel) || st.channel < 0
		    || st.channel >= detail::kIaChannels)
			return failWith(line, "bad channel");
		text = detail::trimmed(text.substr(st.words[0].size()));
		st.words.erase(st.words.begin());
		if (st.words.empty())
			return failWith(line, "channel without statement");
	}
	st.rest = detail::trimmed(text.substr(st.words[0].size()));
	return applyStatement(st, line);
}

bool loadCameraConf(const std::string &devicePath)
{
	std::string host = hostPath(devicePath);
	std::string text;
	if (host.empty() || !detail::readRegularFile(host, text))
		return false;
	std::istringstream lines(text);
	bool good = true;
	for (std::string line; std::getline(lines, line);)
		good = applyConfLine(line) && good;
	return good;
}

} // namespace sim
