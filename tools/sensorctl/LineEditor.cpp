#include "tools/sensorctl/LineEditor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include <editline/readline.h>

#include "tools/control/ControlNames.h"
#include "tools/sensorctl/CommandTable.h"

namespace {

constexpr const char *kHistoryFile = ".sensorctl_history";
constexpr int kHistoryLines = 1000;
/// Commands whose words after the name are control names.
constexpr const char *kControlCommands[] = { "set", "set-raw", "get", "restore", "range" };

/// The candidates of the completion in progress, and the next one to offer.
std::vector<std::string> g_candidates;
std::size_t g_next = 0;

/// The first word of the line being edited.
std::string firstWord()
{
	std::string line(rl_line_buffer, static_cast<std::size_t>(rl_point));
	std::size_t begin = line.find_first_not_of(" \t");
	if (begin == std::string::npos)
		return {};
	return line.substr(begin, line.find_first_of(" \t", begin) - begin);
}

/// The names that may stand where the word beginning at \a start stands.
std::vector<std::string> candidatesAt(int start)
{
	std::string before(rl_line_buffer, static_cast<std::size_t>(start));
	if (before.find_first_not_of(" \t") == std::string::npos)
		return commandNames();
	const std::string command = firstWord();
	if (command == "help")
		return commandNames();
	for (const char *name : kControlCommands)
		if (command == name)
			return controlNames();
	return {};
}

char *nextCandidate(const char *text, int state)
{
	if (state == 0)
		g_next = 0;
	const std::size_t length = std::strlen(text);
	while (g_next < g_candidates.size()) {
		const std::string &candidate = g_candidates[g_next++];
		if (candidate.compare(0, length, text) == 0)
			return ::strdup(candidate.c_str());
	}
	return nullptr;
}

char **complete(const char *text, int start, int)
{
	g_candidates = candidatesAt(start);
	rl_attempted_completion_over = 1;
	rl_completion_append_character = firstWord() == "set" && start > 0 ? '=' : ' ';
	return rl_completion_matches(text, nextCandidate);
}

} // namespace

LineEditor::LineEditor() : m_output(::fdopen(::dup(STDOUT_FILENO), "w"), &std::fclose)
{
	// The editor needs the terminal's own descriptor, not the tracked stdout stream.
	rl_instream = stdin;
	rl_outstream = m_output ? m_output.get() : stdout;
	rl_readline_name = "sensorctl";
	static char breaks[] = " \t\n,=(";
	rl_completer_word_break_characters = breaks;
	rl_attempted_completion_function = complete;
	using_history();
	stifle_history(kHistoryLines);
	if (const char *home = std::getenv("HOME"); home && *home) {
		m_historyPath = std::string(home) + "/" + kHistoryFile;
		read_history(m_historyPath.c_str());
	}
}

bool LineEditor::readLine(const char *prompt, std::string &line)
{
	std::unique_ptr<char, decltype(&std::free)> text(readline(prompt), &std::free);
	if (!text)
		return false;
	line = text.get();
	const std::size_t first = line.find_first_not_of(" \t");
	if (first != std::string::npos) {
		add_history(line.substr(first, line.find_last_not_of(" \t") - first + 1).c_str());
		if (!m_historyPath.empty())
			write_history(m_historyPath.c_str());
	}
	return true;
}
