// Device directory: maps the camera's absolute paths under one host directory.
#include "sim/sim.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/KRFile.h"
#include "sim/SimInternal.h"

namespace sim {
namespace {

std::shared_mutex g_rootMutex;
std::string g_root;
int g_rootFd = -1; ///< the root directory, held open for existence tests
std::string g_answeredMissing; ///< see answerMissingWithoutLookup; empty for none

/// True when \a path holds a ".." component.
bool climbsOut(const char *path)
{
	for (const char *p = path; *p;) {
		while (*p == '/')
			++p;
		const char *end = p;
		while (*end && *end != '/')
			++end;
		if (end - p == 2 && p[0] == '.' && p[1] == '.')
			return true;
		p = end;
	}
	return false;
}

std::string normalisedRoot(const std::string &hostDir)
{
	if (hostDir.empty())
		return {};
	std::error_code error;
	std::string root = std::filesystem::absolute(hostDir, error).lexically_normal().string();
	if (error)
		return {};
	while (!root.empty() && root.back() == '/')
		root.pop_back();
	return root;
}

/// Why \a root cannot stand for the camera's file system; null when it can.
const char *unusableReason(const std::string &root)
{
	std::error_code error;
	if (root.empty())
		return "it names no directory below the host's root";
	if (!std::filesystem::exists(root, error))
		return "it does not exist";
	if (!std::filesystem::is_directory(root, error))
		return "it is not a directory";
	if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
		return "it is not readable, writable and searchable";
	return nullptr;
}

} // namespace

bool setDeviceRoot(const std::string &hostDir)
{
	std::string root = normalisedRoot(hostDir);
	const char *reason = hostDir.empty() ? nullptr : unusableReason(root);
	if (reason) {
		std::fprintf(stderr, "sim: refusing the device directory \"%s\": %s\n",
			     hostDir.c_str(), reason);
		root.clear();
	}
	{
		std::unique_lock lock(g_rootMutex);
		g_root = root;
		g_answeredMissing.clear();
		if (g_rootFd >= 0)
			::close(g_rootFd);
		g_rootFd = root.empty() ? -1
					: ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	}
	detail::journalReset();
	detail::resetFileLayer();
	detail::resetClockForDevice();
	detail::resetVideoStream();
	failThreadCreation(false);
	ispReset();
	if (!root.empty() && KRFile::exists("/sim/camera.conf"))
		loadCameraConf("/sim/camera.conf");
	resetFileStats();
	detail::resetIaCalls();
	return !reason;
}

const std::string &deviceRoot()
{
	return g_root;
}

bool mapPath(const char *devicePath, char *out, std::size_t outSize)
{
	if (!devicePath || devicePath[0] != '/' || !out || outSize == 0 || climbsOut(devicePath))
		return false;
	std::shared_lock lock(g_rootMutex);
	if (g_root.empty())
		return false;
	std::size_t rootLength = g_root.size();
	std::size_t pathLength = std::strlen(devicePath);
	if (rootLength + pathLength + 1 > outSize)
		return false;
	std::memcpy(out, g_root.data(), rootLength);
	std::memcpy(out + rootLength, devicePath, pathLength + 1);
	return true;
}

void answerMissingWithoutLookup(const std::string &devicePath)
{
	std::unique_lock lock(g_rootMutex);
	g_answeredMissing = devicePath;
}

namespace detail {

bool statDevicePath(const char *devicePath, struct stat &info)
{
	if (!devicePath || devicePath[0] != '/' || climbsOut(devicePath))
		return false;
	std::shared_lock lock(g_rootMutex);
	if (g_rootFd < 0 || (!g_answeredMissing.empty() && g_answeredMissing == devicePath))
		return false;
	const char *relative = devicePath + std::strspn(devicePath, "/");
	return ::fstatat(g_rootFd, *relative ? relative : ".", &info, 0) == 0;
}

} // namespace detail

std::string hostPath(const std::string &devicePath)
{
	char buffer[detail::kPathMax];
	if (!mapPath(devicePath.c_str(), buffer, sizeof buffer))
		return {};
	return buffer;
}

} // namespace sim
