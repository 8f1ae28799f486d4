// Platform logger: appends "tag text" lines to a device file, rotating by size.
//
// Each writeLog call adds one line: the tag, one blank, the text; a newline is
// added when the text does not end with one. When a line would take the file
// past maxSize bytes (0: no limit), the file is rotated first: "<path>.1" is the
// newest copy and "<path>.<backups>" the oldest; with no backups it is emptied.
#include "platform/KRLogger.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/SimInternal.h"
#include "sim/sim.h"

namespace {

std::mutex g_logMutex;
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT;

void rotate(const std::string &host, unsigned backups)
{
	if (backups == 0) {
		if (FILE *file = std::fopen(host.c_str(), "w"))
			std::fclose(file);
		return;
	}
	for (unsigned i = backups; i > 1; --i)
		std::rename((host + "." + std::to_string(i - 1)).c_str(),
			    (host + "." + std::to_string(i)).c_str());
	std::rename(host.c_str(), (host + ".1").c_str());
}

} // namespace

KRLogger::KRLogger() = default;

KRLogger::~KRLogger() = default;

bool KRLogger::init(const char *path, unsigned maxSize, unsigned backups)
{
	m_strPath = path ? path : "";
	m_nMaxSize = maxSize;
	m_nBackups = backups;
	return !sim::hostPath(m_strPath).empty();
}

bool KRLogger::writeLog(const char *tag, const char *text)
{
	std::string line = tag ? tag : "";
	line += ' ';
	line += text ? text : "";
	if (line.back() != '\n')
		line += '\n';
	std::string host = sim::hostPath(m_strPath);
	if (host.empty())
		return false;
	std::lock_guard lock(g_logMutex);
	// Never waits on a FIFO or a device node in the log's place. The open log gives its
	// size; anything else in its place is sized by its path, and rotated away as a log.
	struct stat info;
	int fd = sim::detail::openRegular(host.c_str(), kAppendFlags, 0644, &info);
	const bool sized = fd >= 0 || ::stat(host.c_str(), &info) == 0;
	if (m_nMaxSize > 0 && sized && info.st_size > 0
	    && static_cast<unsigned long long>(info.st_size) + line.size() > m_nMaxSize) {
		if (fd >= 0)
			::close(fd);
		rotate(host, m_nBackups);
		fd = sim::detail::openRegular(host.c_str(), kAppendFlags, 0644);
	}
	FILE *file = fd < 0 ? nullptr : ::fdopen(fd, "a");
	if (!file) {
		if (fd >= 0)
			::close(fd);
		return false;
	}
	const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
	return std::fclose(file) == 0 && written;
}
