// Page cache of the simulated flash: what survives a power cut.
//
// Every file opened for writing is tracked by its identity (device, inode)
// and path. At a cut it is cut back to the length it had at its last sync (a
// truncating open counts as reached: without a sync the file is cut to 0).
// Data rewritten in place within that length is kept. A rename whose
// directory was not synced after it is undone: the file goes back to its old
// name and the replaced file comes back as last synced.
#include "sim/SimInternal.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sim::detail {
namespace {

struct FileId {
	dev_t dev = 0;
	ino_t ino = 0;
	auto operator<=>(const FileId &) const = default;
};

struct TrackedFile {
	std::string path;
	off_t syncedLength = 0;
};

struct PendingRename {
	std::string from;
	std::string to;
	std::string toDir; ///< normalised directory of \a to, which a directory sync matches
	FileId moved;
	bool hadTarget = false;
	std::string oldTarget; ///< the replaced file's content as last synced
};

std::mutex g_mutex;
std::map<FileId, TrackedFile> g_tracked;
std::vector<PendingRename> g_renames;

bool idOfFd(int fd, FileId &id, off_t &size)
{
	struct stat info;
	if (::fstat(fd, &info) != 0)
		return false;
	id = { info.st_dev, info.st_ino };
	size = info.st_size;
	return true;
}

/// The identity of the regular file at \a path; false for anything else.
bool idOfPath(const std::string &path, FileId &id)
{
	struct stat info;
	if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	id = { info.st_dev, info.st_ino };
	return true;
}

/// \a dir without repeated or trailing slashes and "." components; the file layer's
/// host paths hold no "..", and one that did goes through the standard normaliser.
std::string normalDir(const std::string &dir)
{
	std::string normal;
	normal.reserve(dir.size());
	std::size_t i = 0;
	while (i < dir.size()) {
		const std::size_t end = std::min(dir.find('/', i), dir.size());
		const std::string_view part(dir.data() + i, end - i);
		if (part == "..") {
			normal = std::filesystem::path(dir).lexically_normal().string();
			while (normal.size() > 1 && normal.back() == '/')
				normal.pop_back();
			return normal;
		}
		if (!part.empty() && part != ".") {
			normal += '/';
			normal += part;
		}
		i = end + 1;
	}
	if (!dir.empty() && dir[0] != '/')
		return normal.substr(std::min<std::size_t>(1, normal.size()));
	return normal.empty() ? std::string("/") : normal;
}

std::string parentOf(const std::string &path)
{
	const std::size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return normalDir(slash == 0 ? std::string("/") : path.substr(0, slash));
}

/// Content of \a path as its last sync left it; false when it is no regular file.
bool syncedContentOf(const std::string &path, std::string &content)
{
	FileId id;
	if (!idOfPath(path, id))
		return false;
	if (!readRegularFile(path, content))
		return false;
	const auto dirty = g_tracked.find(id);
	if (dirty != g_tracked.end() && off_t(content.size()) > dirty->second.syncedLength)
		content.resize(std::size_t(dirty->second.syncedLength));
	return true;
}

void movePath(const FileId &id, const std::string &from, const std::string &to)
{
	const auto dirty = g_tracked.find(id);
	if (dirty != g_tracked.end() && dirty->second.path == from)
		dirty->second.path = to;
}

void undoRename(const PendingRename &rename)
{
	FileId now;
	if (!idOfPath(rename.to, now) || now != rename.moved)
		return;
	if (std::rename(rename.to.c_str(), rename.from.c_str()) != 0)
		return;
	movePath(rename.moved, rename.to, rename.from);
	if (rename.hadTarget) {
		std::ofstream restored(rename.to, std::ios::binary | std::ios::trunc);
		restored << rename.oldTarget;
	}
}

void dropUnsynced(const FileId &keep)
{
	for (const auto &[id, dirty] : g_tracked) {
		FileId now;
		if (id == keep || !idOfPath(dirty.path, now) || now != id)
			continue;
		struct stat info;
		if (::stat(dirty.path.c_str(), &info) == 0 && info.st_size > dirty.syncedLength)
			static_cast<void>(::truncate(dirty.path.c_str(), dirty.syncedLength));
	}
}

} // namespace

void cacheOpened(int fd, const char *hostPath, bool truncated)
{
	FileId id;
	off_t size = 0;
	if (!idOfFd(fd, id, size))
		return;
	const std::lock_guard<std::mutex> lock(g_mutex);
	const auto [entry, added] = g_tracked.try_emplace(id, TrackedFile{ hostPath, size });
	entry->second.path = hostPath;
	if (truncated)
		entry->second.syncedLength = 0;
}

void cacheSynced(int fd)
{
	FileId id;
	off_t size = 0;
	if (!idOfFd(fd, id, size))
		return;
	const std::lock_guard<std::mutex> lock(g_mutex);
	const auto entry = g_tracked.find(id);
	if (entry != g_tracked.end())
		entry->second.syncedLength = size;
}

bool cachedRename(const char *hostFrom, const char *hostTo)
{
	const std::lock_guard<std::mutex> lock(g_mutex);
	PendingRename rename{ hostFrom, hostTo, parentOf(hostTo), {}, false, {} };
	if (!idOfPath(rename.from, rename.moved)) {
		struct stat info;
		if (::lstat(hostFrom, &info) != 0)
			return false;
		return std::rename(hostFrom, hostTo) == 0; // not a file: no model
	}
	FileId replaced;
	const bool replacesFile = idOfPath(rename.to, replaced);
	rename.hadTarget = replacesFile && syncedContentOf(rename.to, rename.oldTarget);
	if (std::rename(hostFrom, hostTo) != 0)
		return false;
	if (replacesFile)
		g_tracked.erase(replaced);
	movePath(rename.moved, rename.from, rename.to);
	g_renames.push_back(std::move(rename));
	return true;
}

void cacheRemoved(const char *hostPath)
{
	const std::lock_guard<std::mutex> lock(g_mutex);
	std::erase_if(g_tracked, [&](const auto &entry) { return entry.second.path == hostPath; });
}

void cacheDirSynced(const char *hostDir)
{
	const std::string dir = normalDir(hostDir);
	const std::lock_guard<std::mutex> lock(g_mutex);
	std::erase_if(g_renames, [&](const PendingRename &r) { return r.toDir == dir; });
}

void cutPower(int keepFd)
{
	g_mutex.lock(); // held until the process ends: no file call runs past the cut
	FileId keep;
	off_t size = 0;
	if (keepFd < 0 || !idOfFd(keepFd, keep, size))
		keep = {};
	for (auto rename = g_renames.rbegin(); rename != g_renames.rend(); ++rename)
		undoRename(*rename);
	dropUnsynced(keep);
	// write(2) rather than stdio: a forked child may inherit a stdio lock held by a thread.
	constexpr char kNotice[] = "sim: power cut: the process ends with exit status 86\n";
	static_assert(kCrashExitCode == 86);
	[[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
	_exit(kCrashExitCode);
}

void resetPageCache()
{
	const std::lock_guard<std::mutex> lock(g_mutex);
	g_tracked.clear();
	g_renames.clear();
}

} // namespace sim::detail
