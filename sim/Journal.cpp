// Journal of what reached the simulated ISP and stream module, in call order.
#include "sim/sim.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/stat.h>

#include "sim/SimInternal.h"

namespace sim {
namespace {

// Keeps a bounded list of text lines in memory and, in File mode, also appends each one to a file.
// Appends, reads, mode changes and resets share one mutex, which guards the deque, the drop count,
// the capacity and the open file. The mode is also atomic, so it can be polled without the lock.
// The call counter is independent of all this.
constexpr const char *kJournalPath = "/sim/journal";

std::mutex g_journalMutex;
/// The newest lines; older ones are dropped (the file keeps every line).
std::deque<std::string> g_lines;
/// Lines dropped from the front since the journal was cleared.
std::size_t g_dropped = 0;
std::size_t g_capacity = kDefaultJournalCapacity;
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
	// Needs g_journalMutex held. The handle stays open between appends until closeFile, so the
	// path is mapped only on the first one.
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

void setJournalCapacity(std::size_t lines)
{
	std::lock_guard lock(g_journalMutex);
	// With a capacity of 0, journalAppend would pop from an empty deque.
	g_capacity = std::max<std::size_t>(lines, 1);
	while (g_lines.size() > g_capacity) {
		g_lines.pop_front();
		++g_dropped;
	}
}

std::vector<std::string> journal()
{
	std::lock_guard lock(g_journalMutex);
	return { g_lines.begin(), g_lines.end() };
}

std::vector<std::string> journalFrom(std::size_t &next)
{
	std::lock_guard lock(g_journalMutex);
	const std::size_t end = g_dropped + g_lines.size();
	const std::size_t first = next > end ? 0 : std::max(next, g_dropped) - g_dropped;
	next = end;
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
	// Tested under the lock, so no line is added once setJournalMode(Off) has returned.
	if (g_mode == JournalMode::Off)
		return;
	if (g_lines.size() >= g_capacity) {
		g_lines.pop_front();
		++g_dropped;
	}
	g_lines.push_back(line);
	if (g_mode != JournalMode::File)
		return;
	if (FILE *file = journalFile()) {
		std::fprintf(file, "%s\n", line.c_str());
		// Flushed per line because a simulated power cut ends in _exit, which discards stdio
		// buffers.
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
	g_dropped = 0;
	closeFile();
	char path[kPathMax];
	struct stat info;
	// The stat keeps a reset from creating a journal file that was not there.
	if (mapPath(kJournalPath, path, sizeof path) && ::stat(path, &info) == 0) {
		if (FILE *file = std::fopen(path, "w"))
			std::fclose(file);
	}
}

} // namespace detail
} // namespace sim
