// Journal of what reached the simulated ISP and stream module, in call order.
#include "sim/sim.h"

#include <atomic>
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
std::atomic<JournalMode> g_mode{ JournalMode::File };
std::atomic<uint64_t> g_iaCalls{ 0 };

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

void setJournalMode(JournalMode mode)
{
	std::lock_guard lock(g_journalMutex);
	g_mode = mode;
	if (mode != JournalMode::File)
		closeFile();
}

uint64_t iaCalls()
{
	return g_iaCalls.load(std::memory_order_relaxed);
}

std::vector<std::string> journal()
{
	std::lock_guard lock(g_journalMutex);
	return g_lines;
}

std::vector<std::string> journalFrom(std::size_t &next)
{
	std::lock_guard lock(g_journalMutex);
	const std::size_t first = next > g_lines.size() ? 0 : next;
	next = g_lines.size();
	return { g_lines.begin() + static_cast<std::ptrdiff_t>(first), g_lines.end() };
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

bool journalOn()
{
	return g_mode.load(std::memory_order_relaxed) != JournalMode::Off;
}

void journalAppend(const std::string &line)
{
	std::lock_guard lock(g_journalMutex);
	if (g_mode == JournalMode::Off)
		return;
	g_lines.push_back(line);
	if (g_mode != JournalMode::File)
		return;
	if (FILE *file = journalFile()) {
		std::fprintf(file, "%s\n", line.c_str());
		std::fflush(file);
	}
}

void countIaCall()
{
	g_iaCalls.fetch_add(1, std::memory_order_relaxed);
}

void resetIaCalls()
{
	g_iaCalls = 0;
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
