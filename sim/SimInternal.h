// Links between the pieces of the simulation that are not part of its public API.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "sim/sim.h"

namespace sim::detail {

/// Host path buffer size used by every mapping on the stack.
constexpr std::size_t kPathMax = 4096;
/// IA channels the ISP model holds (0-based).
constexpr int kIaChannels = 8;

/// Binds the calling thread to the stop flag of its GThread (nullptr unbinds).
void bindThreadStopFlag(const std::atomic<bool> *flag);
/// Wakes every simulated wait so that it re-checks its stop flag.
void wakeAllWaits();
/// Resets the clock's per-device state: wait counter, manual mode, virtual time.
void resetClockForDevice();

/// False while the journal mode is Off: callers then build no line.
bool journalOn();
/// Appends one line to the journal (memory, and "/sim/journal" in File mode).
void journalAppend(const std::string &line);
/// Counts one IA call.
void countIaCall();
/// Zeroes the IA call counter.
void resetIaCalls();
/// Empties the journal in memory and in the current device directory.
void journalReset();

/// Adds or replaces a dynamic command; false when a channel's list is full.
bool ispAddDynamic(int channel, int cmd, const Dynamic &dynamic);

/// stat of a device path, relative to the device root held open: the root's own
/// components are not walked again. False when the path is refused or missing, or
/// answered "missing" without a look-up (answerMissingWithoutLookup).
bool statDevicePath(const char *devicePath, struct stat &info);

/// open(2) of \a hostPath with \a flags that never waits (a FIFO, a device node) and keeps
/// only a regular file: its descriptor, or -1 with errno set (EISDIR for a directory,
/// EINVAL for any other kind). \a info, when given, receives the open file's stat.
int openRegular(const char *hostPath, int flags, mode_t mode, struct stat *info = nullptr);
/// The whole content of the regular file \a hostPath into \a content, read without
/// waiting on anything else; false when it is no regular file or cannot be read.
bool readRegularFile(const std::string &hostPath, std::string &content);
/// An entry of a host directory listing: its name and its dirent type (DT_UNKNOWN when
/// the file system does not say).
struct HostEntry {
	std::string name;
	unsigned char type;
};
/// The entries of the host directory \a hostPath but "." and ".."; false when it
/// cannot be listed.
bool listHostEntries(const char *hostPath, std::vector<HostEntry> &entries);
/// The names of listHostEntries.
bool listHostDirectory(const char *hostPath, std::vector<std::string> &names);

/// \a text without its leading and trailing white space.
std::string trimmed(const std::string &text);

/// Forgets a pending crash request, the file faults and the page cache.
void resetFileLayer();
/// True when an armed fault fails this removal (errno set); a power cut does not return.
bool removalFails();

/* Page cache of the simulated flash, by host path and open descriptor. */

/// A file opened for writing: from here on what it gains beyond its synced
/// length (0 when \a truncated) is lost at a cut.
void cacheOpened(int fd, const char *hostPath, bool truncated);
/// After a successful sync of \a fd: its file's data survives a cut.
void cacheSynced(int fd);
/// Renames \a hostFrom over \a hostTo and remembers what a cut undoes;
/// false when the rename fails.
bool cachedRename(const char *hostFrom, const char *hostTo);
void cacheRemoved(const char *hostPath);
/// After a successful sync of a directory: its renames survive a cut.
void cacheDirSynced(const char *hostDir);
/// Applies the model (keeping \a keepFd's file as it is) and ends the process.
[[noreturn]] void cutPower(int keepFd);
void resetPageCache();
/// Empties the configured streams and the notification result.
void resetVideoStream();

} // namespace sim::detail
