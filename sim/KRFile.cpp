// Platform file object on the device directory, with counters and a power-cut fault.
#include "platform/KRFile.h"

#include <atomic>
#include <climits>
#include <cstdio>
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
std::atomic<long> g_crashAfter{ -1 };
std::atomic<unsigned long> g_crashSkip{ 0 };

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
	out.flags |= O_CLOEXEC;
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
	::fsync(fileno(file));
	_exit(sim::kCrashExitCode);
}

/// True while an armed power cut still lets this write through.
bool skipArmedWrite()
{
	unsigned long skip = g_crashSkip.load();
	while (skip > 0 && !g_crashSkip.compare_exchange_weak(skip, skip - 1)) { }
	return skip > 0;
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
	int fd = ::open(host, openMode.flags, 0644);
	if (fd < 0)
		return false;
	struct stat info;
	if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
		::close(fd);
		return false;
	}
	m_pFile = ::fdopen(fd, openMode.stdioMode);
	if (!m_pFile) {
		::close(fd);
		return false;
	}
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
	if (limit >= 0 && !skipArmedWrite())
		crashWrite(m_pFile, data, size, limit);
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
	if (!m_pFile)
		return false;
	return std::fflush(m_pFile) == 0 && ::fsync(fileno(m_pFile)) == 0;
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
	char host[sim::detail::kPathMax];
	struct stat info;
	return sim::mapPath(path, host, sizeof host) && ::stat(host, &info) == 0;
}

bool KRFile::rename(const char *from, const char *to)
{
	char hostFrom[sim::detail::kPathMax];
	char hostTo[sim::detail::kPathMax];
	return sim::mapPath(from, hostFrom, sizeof hostFrom)
		&& sim::mapPath(to, hostTo, sizeof hostTo) && std::rename(hostFrom, hostTo) == 0;
}

bool KRFile::remove(const char *path)
{
	char host[sim::detail::kPathMax];
	return sim::mapPath(path, host, sizeof host) && std::remove(host) == 0;
}

namespace sim {

FileStats fileStats()
{
	FileStats stats;
	stats.exists = g_exists.load();
	stats.opens = g_opens.load();
	stats.reads = g_reads.load();
	stats.writes = g_writes.load();
	return stats;
}

void resetFileStats()
{
	g_exists = 0;
	g_opens = 0;
	g_reads = 0;
	g_writes = 0;
}

void crashAfterWriteBytes(long bytes, unsigned long skipWrites)
{
	g_crashSkip = bytes < 0 ? 0 : skipWrites;
	g_crashAfter = bytes < 0 ? -1 : bytes;
}

namespace detail {

void resetFileLayer()
{
	g_crashAfter = -1;
	g_crashSkip = 0;
}

} // namespace detail
} // namespace sim
