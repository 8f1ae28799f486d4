// Platform file object on the device directory, with counters, injected
// faults and power cuts.
#include "platform/KRFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/SimInternal.h"
#include "sim/sim.h"

namespace {

std::atomic<uint64_t> g_exists{ 0 };
std::atomic<uint64_t> g_opens{ 0 };
std::atomic<uint64_t> g_reads{ 0 };
std::atomic<uint64_t> g_writes{ 0 };
std::atomic<uint64_t> g_syncs{ 0 };
std::atomic<uint64_t> g_renames{ 0 };
std::atomic<uint64_t> g_dirSyncs{ 0 };
std::atomic<long> g_crashAfter{ -1 };
std::atomic<unsigned long> g_crashSkip{ 0 };

using sim::FileCall;
using sim::FileFault;

/// A fault armed on one kind of call: -1 for none, else a FileFault.
struct ArmedFault {
	std::atomic<int> fault{ -1 };
	std::atomic<unsigned long> skip{ 0 };
};
constexpr int kFileCalls = static_cast<int>(FileCall::Remove) + 1;
ArmedFault g_faults[kFileCalls];

/// Counts one skipped call off an armed counter; true while calls still pass.
bool passArmed(std::atomic<unsigned long> &counter)
{
	unsigned long skip = counter.load();
	while (skip > 0 && !counter.compare_exchange_weak(skip, skip - 1)) { }
	return skip > 0;
}

/// True when a fault hits this \a call; then errno tells which (a power cut
/// does not return).
bool faultHits(FileCall call)
{
	ArmedFault &armed = g_faults[static_cast<int>(call)];
	const int fault = armed.fault.load();
	if (fault < 0 || passArmed(armed.skip))
		return false;
	switch (static_cast<FileFault>(fault)) {
	case FileFault::NoSpace:
		errno = ENOSPC;
		break;
	case FileFault::ReadOnly:
		errno = EROFS;
		break;
	case FileFault::IoError:
		errno = EIO;
		break;
	case FileFault::PowerCut:
		sim::detail::cutPower(-1);
	}
	return true;
}

struct OpenMode {
	int flags;
	const char *stdioMode;
};

/// The open(2) flags and stdio mode of a KRFile mode; false when it names no access.
bool openModeOf(unsigned char mode, OpenMode &out)
{
	bool read = mode & KRFile::modeRead;
	bool append = mode & KRFile::modeAppend;
	bool write = (mode & KRFile::modeWrite) || append;
	if (!read && !write)
		return false;
	out.flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
	if (write)
		out.flags |= O_CREAT;
	if (mode & KRFile::modeTruncate)
		out.flags |= O_TRUNC;
	if (append)
		out.flags |= O_APPEND;
	out.stdioMode = append ? (read ? "a+" : "a") : write ? (read ? "r+" : "w") : "r";
	return true;
}

/// Stores at most the armed byte count and ends the process as a power cut would.
[[noreturn]] void crashWrite(FILE *file, const char *data, unsigned size, long limit)
{
	std::size_t count
		= static_cast<unsigned long>(limit) < size ? static_cast<std::size_t>(limit) : size;
	std::fwrite(data, 1, count, file);
	std::fflush(file);
	sim::detail::cutPower(fileno(file));
}

} // namespace

KRFile::KRFile() = default;

KRFile::~KRFile()
{
	close();
}

bool KRFile::open(const char *path, unsigned char mode)
{
	++g_opens;
	close();
	OpenMode openMode;
	char host[sim::detail::kPathMax];
	if (!openModeOf(mode, openMode) || !sim::mapPath(path, host, sizeof host))
		return false;
	const bool writes = (openMode.flags & O_ACCMODE) != O_RDONLY;
	if (writes && faultHits(FileCall::Open))
		return false;
	int fd = sim::detail::openRegular(host, openMode.flags, 0644);
	if (fd < 0)
		return false;
	m_pFile = ::fdopen(fd, openMode.stdioMode);
	if (!m_pFile) {
		::close(fd);
		return false;
	}
	if (writes)
		sim::detail::cacheOpened(fd, host, mode & modeTruncate);
	return true;
}

int KRFile::read(char *data, unsigned size)
{
	++g_reads;
	if (!m_pFile)
		return -1;
	if (size > INT_MAX)
		size = INT_MAX;
	std::size_t count = std::fread(data, 1, size, m_pFile);
	return static_cast<int>(count);
}

int KRFile::write(const char *data, unsigned size)
{
	++g_writes;
	if (!m_pFile)
		return -1;
	long limit = g_crashAfter.load();
	if (limit >= 0 && !passArmed(g_crashSkip))
		crashWrite(m_pFile, data, size, limit);
	if (faultHits(FileCall::Write))
		return 0;
	if (size > INT_MAX)
		size = INT_MAX;
	std::size_t count = std::fwrite(data, 1, size, m_pFile);
	return static_cast<int>(count);
}

INT64 KRFile::getLength() const
{
	if (!m_pFile)
		return 0;
	std::fflush(m_pFile);
	struct stat info;
	if (::fstat(fileno(m_pFile), &info) != 0)
		return 0;
	return static_cast<INT64>(info.st_size);
}

FILE *KRFile::getFileHandle()
{
	return m_pFile;
}

bool KRFile::sync()
{
	++g_syncs;
	if (!m_pFile || faultHits(FileCall::Sync))
		return false;
	// What a cut keeps is the page-cache model's business: the host's own
	// fsync would only slow every test down.
	if (std::fflush(m_pFile) != 0)
		return false;
	sim::detail::cacheSynced(fileno(m_pFile));
	return true;
}

void KRFile::close()
{
	if (m_pFile)
		std::fclose(m_pFile);
	m_pFile = nullptr;
}

std::string KRFile::ReadOneLine(FILE *stream)
{
	std::string line;
	if (!stream)
		return line;
	for (int c = std::fgetc(stream); c != EOF && c != '\n'; c = std::fgetc(stream))
		line.push_back(static_cast<char>(c));
	if (!line.empty() && line.back() == '\r')
		line.pop_back();
	return line;
}

bool KRFile::exists(const char *path)
{
	++g_exists;
	struct stat info;
	return sim::detail::statDevicePath(path, info);
}

bool KRFile::rename(const char *from, const char *to)
{
	++g_renames;
	char hostFrom[sim::detail::kPathMax];
	char hostTo[sim::detail::kPathMax];
	return sim::mapPath(from, hostFrom, sizeof hostFrom)
		&& sim::mapPath(to, hostTo, sizeof hostTo) && !faultHits(FileCall::Rename)
		&& sim::detail::cachedRename(hostFrom, hostTo);
}

bool KRFile::remove(const char *path)
{
	char host[sim::detail::kPathMax];
	if (!sim::mapPath(path, host, sizeof host) || faultHits(FileCall::Remove)
	    || std::remove(host) != 0)
		return false;
	sim::detail::cacheRemoved(host);
	return true;
}

bool KRFile::syncDirectory(const char *path)
{
	++g_dirSyncs;
	char host[sim::detail::kPathMax];
	if (!sim::mapPath(path, host, sizeof host) || faultHits(FileCall::SyncDir))
		return false;
	struct stat info;
	if (::stat(host, &info) != 0 || !S_ISDIR(info.st_mode))
		return false;
	sim::detail::cacheDirSynced(host);
	return true;
}

bool KRFile::listDirectory(const char *path, std::vector<std::string> &names)
{
	char host[sim::detail::kPathMax];
	return sim::mapPath(path, host, sizeof host) && sim::detail::listHostDirectory(host, names);
}

namespace sim {

FileStats fileStats()
{
	FileStats stats;
	stats.exists = g_exists.load();
	stats.opens = g_opens.load();
	stats.reads = g_reads.load();
	stats.writes = g_writes.load();
	stats.syncs = g_syncs.load();
	stats.renames = g_renames.load();
	stats.dirSyncs = g_dirSyncs.load();
	return stats;
}

void resetFileStats()
{
	for (std::atomic<uint64_t> *counter :
	     { &g_exists, &g_opens, &g_reads, &g_writes, &g_syncs, &g_renames, &g_dirSyncs })
		*counter = 0;
}

void crashAfterWriteBytes(long bytes, unsigned long skipWrites)
{
	g_crashSkip = bytes < 0 ? 0 : skipWrites;
	g_crashAfter = bytes < 0 ? -1 : bytes;
}

void powerCut()
{
	detail::cutPower(-1);
}

void failFileCall(FileCall call, FileFault fault, unsigned long skipCalls)
{
	ArmedFault &armed = g_faults[static_cast<int>(call)];
	armed.fault = -1;
	armed.skip = skipCalls;
	armed.fault = static_cast<int>(fault);
}

void clearFileFaults()
{
	for (ArmedFault &armed : g_faults)
		armed.fault = -1;
}

namespace detail {

bool removalFails()
{
	return faultHits(FileCall::Remove);
}

void resetFileLayer()
{
	g_crashAfter = -1;
	g_crashSkip = 0;
	clearFileFaults();
	resetPageCache();
}

} // namespace detail
} // namespace sim
