// Host files of the device directory: regular files opened without waiting, and listings.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sim/SimInternal.h"

namespace sim::detail {

int openRegular(const char *hostPath, int flags, mode_t mode, struct stat *info)
{
	// Non-blocking: a FIFO opens at once (or fails for writing), a device node
	// never becomes the controlling terminal.
	const int fd = ::open(hostPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
	if (fd < 0)
		return -1;
	struct stat own;
	struct stat &opened = info ? *info : own;
	if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
		const bool directory = S_ISDIR(opened.st_mode);
		::close(fd);
		errno = directory ? EISDIR : EINVAL;
		return -1;
	}
	// O_NONBLOCK stays: reads and writes of a regular file ignore it.
	return fd;
}

bool readRegularFile(const std::string &hostPath, std::string &content)
{
	content.clear();
	const int fd = openRegular(hostPath.c_str(), O_RDONLY, 0);
	if (fd < 0)
		return false;
	char block[64 * 1024];
	ssize_t got = 0;
	while ((got = ::read(fd, block, sizeof block)) > 0)
		content.append(block, static_cast<std::size_t>(got));
	::close(fd);
	return got == 0;
}

bool listHostEntries(const char *hostPath, std::vector<HostEntry> &entries)
{
	const int fd = ::open(hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	entries.clear();
	// getdents64 into a block of its own: opendir would allocate 32 KB per listing, and
	// a 32-bit readdir fails on the 64-bit offsets of hashed directories.
	alignas(dirent64) char block[4096];
	ssize_t got = 0;
	while ((got = ::getdents64(fd, block, sizeof block)) > 0) {
		for (ssize_t at = 0; at < got;) {
			const auto *entry = reinterpret_cast<const dirent64 *>(block + at);
			const std::string_view name(entry->d_name);
			if (name != "." && name != "..")
				entries.push_back({ std::string(name), entry->d_type });
			at += entry->d_reclen;
		}
	}
	::close(fd);
	return got == 0;
}

bool listHostDirectory(const char *hostPath, std::vector<std::string> &names)
{
	std::vector<HostEntry> entries;
	names.clear();
	if (!listHostEntries(hostPath, entries))
		return false;
	for (HostEntry &entry : entries)
		names.push_back(std::move(entry.name));
	return true;
}

} // namespace sim::detail
