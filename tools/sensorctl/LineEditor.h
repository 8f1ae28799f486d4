// The terminal's line editor: editing, a history file and completion of
// command and control names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class LineEditor
{
public:
	/// Loads the history of "~/.sensorctl_history" (none without HOME).
	LineEditor();
	LineEditor(const LineEditor &) = delete;
	LineEditor &operator=(const LineEditor &) = delete;

	/// Reads the next line after \a prompt; false at the end of the input.
	/// A line with text enters the history, which is saved at once.
	bool readLine(const char *prompt, std::string &line);

private:
	std::unique_ptr<FILE, int (*)(FILE *)>
		m_output; ///< the terminal, for the editor's own output
	std::string m_historyPath;
};
