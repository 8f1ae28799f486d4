// Journal of what reached the simulated ISP and stream module, in call order.
#include "sim/sim.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

#include "sim/SimInternal.h"

namespace sim {
namespace {

constexpr const char *kJournalPath = "/sim/journal";

std::mutex g_journalMutex;
std::vector<std::string> g_lines;
FILE *g_file = nullptr;

void closeFile()
{
	if (g_file)
		std::fclose(g_file);
	g_file = nullptr;
}

/// Opens the journal file for appending, creating "/sim" when needed.
FILE *journalFile()
{
	if (g_file)
		return g_file;
	char dir[detail::kPathMax];
	char path[detail::kPathMax];
	if (!mapPath("/sim", dir, sizeof dir) || !mapPath(kJournalPath, path, sizeof path))
		return nullptr;
	::mkdir(dir, 0755);
	g_file = std::fopen(path, "a");
	return g_file;
}

} // namespace

std::vector<std::string> journal()
{
	std::lock_guard lock(g_journalMutex);
	return g_lines;
}

void clearJournal()
{
	detail::journalReset();
}

void journalMark(const std::string &text)
{
	detail::journalAppend("mark " + text);
}

namespace detail {

void journalAppend(const std::string &line)
{
	std::lock_guard lock(g_journalMutex);
	g_lines.push_back(line);
	if (FILE *file = journalFile()) {
		std::fprintf(file, "%s\n", line.c_str());
		std::fflush(file);
	}
}

void journalReset()
{
	std::lock_guard lock(g_journalMutex);
	g_lines.clear();
	closeFile();
	char path[kPathMax];
	struct stat info;
	if (mapPath(kJournalPath, path, sizeof path) && ::stat(path, &info) == 0) {
		if (FILE *file = std::fopen(path, "w"))
			std::fclose(file);
	}
}

} // namespace detail
} // namespace sim
