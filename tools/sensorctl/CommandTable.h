// The session's commands: one table of patterns and handlers, and its dispatch.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/control/ResultCodes.h"

class Controls;
class ISensorController;

/// JSON values of the results, members kept in the order they were added.
using Json = nlohmann::ordered_json;

/// A malformed command: unknown, wrong arguments, bad numbers.
class CommandError : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};

/// What the commands work on.
struct Context {
	ISensorController &controller;
	Controls &controls; ///< checked sets, switches and their change events
	double waitScale;
	int schemeCount; ///< user schemes; the factory set follows them
	bool quit = false;
	/// Called between the slices of a long command (wait); false ends it.
	std::function<bool()> betweenSlices = {};
};

/// What a command prints: "=> " and \a line, then the lines of \a body; or,
/// for scripts, \a data.
struct Result {
	Result(std::string line_, std::string body_, Json data_)
		: line(std::move(line_)), body(std::move(body_)), data(std::move(data_))
	{
	}

	std::string line;
	std::string body;
	Json data;
	std::optional<ResultWords> words; ///< a failing result code's meaning
};

/// "ok", the result of a command that cannot fail once well formed.
Result okResult();

/// A failing result: "LINE (MEANING)" with \a data and the \a words of the failure.
Result failedResult(const std::string &line, Json data, ResultWords words);

/// A result code of the controller: "N", or "N (MEANING)" when it failed.
Result codeResult(int code);

/// A boolean answer of an action: "true", or "false (MEANING)".
Result boolResult(bool value);

/// A read that gave nothing: "false (MEANING)".
Result unreadResult();

/// The words a command line gave to the placeholders of its pattern, in order.
class Args
{
public:
	void add(const std::string &placeholder, const std::string &value);
	const std::string &text(std::size_t index) const;
	/// The placeholder's word as an integer within [min, max]; CommandError otherwise.
	int integer(std::size_t index, long long min, long long max) const;
	/// The placeholder's word as a key: a control name, "key_N" or a number.
	int key(std::size_t index) const;

private:
	std::vector<std::pair<std::string, std::string>> m_values;
};

/// The key that \a text names (a control name, "key_N" or a number);
/// CommandError offering the nearest names otherwise.
int requireKey(const std::string &text);

using Handler = Result (*)(Context &, const Args &);

/// One form of a command. In the pattern, lower-case words after the name are
/// literal, upper-case words are placeholders; TEXT, KEYLIST and STATEMENT
/// take one or more words as written.
struct Command {
	const char *pattern;
	Handler handler;
	const char *help;
	const char *example = nullptr; ///< a use of the form, shown by "help NAME"
};

/// Every command form, literal forms before the placeholder forms of a name:
/// the controller's commands, then the simulator's.
std::span<const Command> commandTable();

/// The simulator's commands (SimCommands.cpp); a build for a real platform
/// leaves that file out and lists none.
std::span<const Command> simulatorCommands();

/// Runs one command line; throws CommandError when it is malformed.
Result runCommand(Context &context, const std::string &line);

/// How a command ended.
enum class CommandEnd {
	Done,
	Failed, ///< ran, and the controller answered a failure
	Malformed, ///< refused before anything ran
};

/// How \a result ended: Failed when it carries the words of a failure.
CommandEnd endOf(const Result &result);

/// A command's line for scripts and how the command ended.
struct JsonRun {
	Json line;
	CommandEnd end;
};

/// Runs one command line for scripts: {"command", "ok", "result"}; a failure
/// has "ok" false and "meaning" {"name", "text"}, a malformed line "ok" false
/// and "error" instead of "result".
JsonRun runJson(Context &context, const std::string &line);

/// The command names, each once, in table order.
std::vector<std::string> commandNames();

/// One line per command form.
std::string helpText();

/// The forms of the command \a name, each with its example; CommandError
/// offering the nearest names when there is no such command.
std::string helpText(const std::string &name);
