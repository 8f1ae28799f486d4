/*
 * Splits a command line into words, matches them against the patterns of commandTable() and calls
 * the handler of the first form that fits. runCommand reports a malformed line by throwing
 * CommandError, and runJson turns either outcome into one JSON object. A Result carries words only
 * for a failure, and endOf judges by that alone. Help, usage and the list of names are built from
 * the same table, so a new row appears in them without further work.
 */
#include "tools/sensorctl/CommandTable.h"

#include <algorithm>
#include <cctype>

#include "tools/control/ControlNames.h"
#include "tools/control/Nearest.h"
#include "tools/control/Numbers.h"

namespace {

/// A word of a line and where it stands.
struct Word {
	std::string text;
	std::size_t begin;
	// One past the last character, so end - begin is the length.
	std::size_t end;
};

// Keeps offsets beside the text so that matchPattern can cut several words out of the line with
// their spacing intact.
std::vector<Word> splitWords(const std::string &line)
{
	std::vector<Word> words;
	std::size_t pos = 0;
	while (pos < line.size()) {
		while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
			++pos;
		std::size_t begin = pos;
		while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
			++pos;
		if (pos > begin)
			words.push_back({ line.substr(begin, pos - begin), begin, pos });
	}
	return words;
}

// Only the first letter decides: "POS" is a placeholder, "far" a literal.
bool isPlaceholder(const std::string &word)
{
	return !word.empty() && std::isupper(static_cast<unsigned char>(word[0]));
}

bool isRest(const std::string &word)
{
	return word == "TEXT" || word == "KEYLIST" || word == "STATEMENT";
}

/// How a command line meets one pattern.
struct Match {
	bool claimed = false; ///< the pattern has literals and the line carries them
	bool matched = false;
	Args args;
};

/// Matches the words after the name (\a words) against the pattern's (\a pattern).
Match matchPattern(const std::vector<Word> &pattern, const std::vector<Word> &words,
		   const std::string &line)
{
	// The pattern's size stands for "no rest placeholder".
	std::size_t rest = pattern.size();
	for (std::size_t i = 0; i < pattern.size(); ++i)
		if (isRest(pattern[i].text))
			rest = i;
	const bool hasRest = rest < pattern.size();
	// Literals after a rest placeholder are matched from the end of the line.
	auto wordFor = [&](std::size_t i) -> const Word * {
		std::size_t at = i;
		if (hasRest && i > rest) {
			// The sizes are unsigned, so a line too short must be caught before the subtraction
			// below wraps around.
			if (words.size() < pattern.size() - i)
				return nullptr;
			// For "TEXT nosave" and the three words "a=1 b=2 nosave", i = 1 gives 3 - (2 - 1) = 2,
			// the last word.
			at = words.size() - (pattern.size() - i);
		}
		return at < words.size() ? &words[at] : nullptr;
	};
	Match match;
	bool literalsHold = true;
	bool anyLiteral = false;
	for (std::size_t i = 0; i < pattern.size(); ++i) {
		if (isPlaceholder(pattern[i].text))
			continue;
		anyLiteral = true;
		const Word *word = wordFor(i);
		literalsHold = literalsHold && word && word->text == pattern[i].text;
	}
	match.claimed = anyLiteral && literalsHold;
	// A rest placeholder needs at least one word. "set nosave" therefore claims "set TEXT nosave"
	// without matching it, and runCommand shows that usage rather than taking "nosave" as the TEXT
	// of the next form.
	const bool arityHolds
		= hasRest ? words.size() >= pattern.size() : words.size() == pattern.size();
	match.matched = literalsHold && arityHolds;
	if (!match.matched)
		return match;
	for (std::size_t i = 0; i < pattern.size(); ++i) {
		if (!isPlaceholder(pattern[i].text))
			continue;
		if (i != rest) {
			// The arity check above ensures that wordFor finds a word here.
			match.args.add(pattern[i].text, wordFor(i)->text);
			continue;
		}
		const Word &first = words[i];
		// With "TEXT nosave" and three words this is words[3 - 2], the second, so TEXT runs from
		// the first word to the second.
		const Word &last = words[words.size() - (pattern.size() - i)];
		match.args.add(pattern[i].text, line.substr(first.begin, last.end - first.begin));
	}
	return match;
}

std::string nameOf(const Command &command)
{
	std::string pattern = command.pattern;
	// Without a space find gives npos, and substr then returns the whole pattern.
	return pattern.substr(0, pattern.find(' '));
}

/// "  PATTERN  HELP" with the pattern padded to one column.
std::string helpLine(const Command &command)
{
	std::string pattern = command.pattern;
	pattern.resize(std::max<std::size_t>(pattern.size(), 24), ' ');
	return "  " + pattern + " " + command.help + "\n";
}

// The forms "mode" and "mode N" give "mode | mode N".
std::string usageOf(const std::string &name)
{
	std::string usage;
	for (const Command &command : commandTable()) {
		std::string pattern = command.pattern;
		if (nameOf(command) != name)
			continue;
		usage += (usage.empty() ? "" : " | ") + pattern;
	}
	return usage;
}

} // namespace

Result okResult()
{
	return { "ok", {}, "ok" };
}

Result failedResult(const std::string &line, Json data, ResultWords words)
{
	// The sentence is read here, before words is moved into the result.
	Result result(line + " (" + words.sentence + ")", {}, std::move(data));
	result.words = std::move(words);
	return result;
}

Result codeResult(int code)
{
	if (code == 0)
		return { "0", {}, 0 };
	return failedResult(std::to_string(code), code, resultWords(code));
}

Result boolResult(bool value)
{
	if (value)
		return { "true", {}, true };
	return failedResult("false", false, falseWords(FalseAnswer::NotDone));
}

Result unreadResult()
{
	return failedResult("false", false, falseWords(FalseAnswer::NotRead));
}

CommandEnd endOf(const Result &result)
{
	return result.words ? CommandEnd::Failed : CommandEnd::Done;
}

void Args::add(const std::string &placeholder, const std::string &value)
{
	m_values.emplace_back(placeholder, value);
}

const std::string &Args::text(std::size_t index) const
{
	// The index counts placeholders only, not literals; at() throws std::out_of_range if the
	// pattern has fewer.
	return m_values.at(index).second;
}

int Args::integer(std::size_t index, long long min, long long max) const
{
	const auto &[placeholder, value] = m_values.at(index);
	long long number = 0;
	if (!parseInteger(value, min, max, number))
		throw CommandError(placeholder + " must be an integer from " + std::to_string(min)
				   + " to " + std::to_string(max) + ", not \"" + value + "\"");
	// The cast keeps the value only if min and max themselves fit an int, which callers must
	// ensure.
	return static_cast<int>(number);
}

int Args::key(std::size_t index) const
{
	return requireKey(m_values.at(index).second);
}

int requireKey(const std::string &text)
{
	std::optional<int> key = controlKey(text);
	if (!key)
		throw CommandError("unknown control \"" + text + "\""
				   + suggestionText(text, controlNames(), " (try list)"));
	return *key;
}

std::vector<std::string> commandNames()
{
	std::vector<std::string> names;
	for (const Command &command : commandTable()) {
		std::string name = nameOf(command);
		// A search instead of a sort keeps the names in table order.
		if (std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	}
	return names;
}

Result runCommand(Context &context, const std::string &line)
{
	std::vector<Word> words = splitWords(line);
	if (words.empty())
		throw CommandError("empty command");
	const std::string name = words.front().text;
	words.erase(words.begin());
	bool known = false;
	for (const Command &command : commandTable()) {
		std::vector<Word> pattern = splitWords(command.pattern);
		if (pattern.front().text != name)
			continue;
		known = true;
		pattern.erase(pattern.begin());
		Match match = matchPattern(pattern, words, line);
		if (match.matched)
			return command.handler(context, match.args);
		// "zoom in 3" carries the literal of "zoom in" but has a word too many. Stopping here
		// names that form, where going on could reach a placeholder form and give a less fitting
		// message.
		if (match.claimed)
			throw CommandError("usage: " + std::string(command.pattern));
	}
	if (!known)
		throw CommandError("unknown command \"" + name + "\""
				   + suggestionText(name, commandNames(), " (try help)"));
	// The name exists but no form fits or claims the line, so the usage lists all its forms.
	throw CommandError("usage: " + usageOf(name));
}

JsonRun runJson(Context &context, const std::string &line)
{
	Json out;
	out["command"] = line;
	try {
		Result result = runCommand(context, line);
		const CommandEnd end = endOf(result);
		out["ok"] = end == CommandEnd::Done;
		out["result"] = std::move(result.data);
		if (result.words)
			out["meaning"] = { { "name", result.words->name },
					   { "text", result.words->sentence } };
		return { std::move(out), end };
	} catch (const CommandError &error) {
		// Only CommandError becomes a JSON answer; other exceptions pass to the caller.
		out["ok"] = false;
		out["error"] = error.what();
		return { std::move(out), CommandEnd::Malformed };
	}
}

std::string helpText()
{
	std::string text;
	for (const Command &command : commandTable())
		text += helpLine(command);
	return text;
}

std::string helpText(const std::string &name)
{
	std::string text;
	for (const Command &command : commandTable())
		if (nameOf(command) == name)
			text += helpLine(command)
				+ (command.example
					   ? "      e.g. " + std::string(command.example) + "\n"
					   : "");
	if (text.empty())
		throw CommandError("no command \"" + name + "\""
				   + suggestionText(name, commandNames(), " (try help)"));
	return text;
}
