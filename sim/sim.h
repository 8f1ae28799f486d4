// Host simulation of the camera: device directory, clock, ISP and video streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/VideoStreamModule.h"

namespace sim {

/* Device directory: every device path maps under it. */

/// Selects the host directory that stands for the camera's file system,
/// clears the ISP model, the streams and the journal, zeroes the file and wait
/// counters, ends manual waits, a pending crash, the file faults and failing
/// thread creation, forgets the page cache, and loads "/sim/camera.conf".
/// An empty text leaves no root: every mapping then fails. A directory that
/// does not exist, is not a directory, cannot be read, written and searched,
/// or is the host's "/" is refused: a line on standard error says why, no
/// root is left and the result is false. The directory is held open, and
/// existence tests look up their paths from it: a directory put in its place
/// takes effect with the next setDeviceRoot.
bool setDeviceRoot(const std::string &hostDir);
const std::string &deviceRoot();
/// Maps \a devicePath under the device root into \a out without allocating;
/// false when no root is set, the path climbs out with "..", or it does not fit.
bool mapPath(const char *devicePath, char *out, std::size_t outSize);
/// The mapped host path; empty when mapPath fails.
std::string hostPath(const std::string &devicePath);

/* File layer counters and faults. */

struct FileStats {
	uint64_t exists = 0;
	uint64_t opens = 0;
	uint64_t reads = 0;
	uint64_t writes = 0;
	uint64_t syncs = 0; ///< KRFile::sync calls
	uint64_t renames = 0;
	uint64_t dirSyncs = 0; ///< KRFile::syncDirectory calls
};
FileStats fileStats();
void resetFileStats();
/// For benchmarks: from now on, existence tests of \a devicePath answer "missing"
/// without a look-up in the host file system (fileStats still counts them), so the
/// library's own work can be timed apart from the host's cost of a look-up. An
/// empty path, or setDeviceRoot, ends it.
void answerMissingWithoutLookup(const std::string &devicePath);

/// Power cuts follow a page-cache model (sim/FORMATS.md): a file loses what
/// was written to it since its last sync, a rename not followed by a sync of
/// its directory is undone. The write under way at a cut of
/// crashAfterWriteBytes keeps its file's data and \a bytes of itself.
///
/// The next KRFile::write after \a skipWrites further writes stores at most
/// \a bytes and ends the process (exit code kCrashExitCode), as a power cut
/// would; -1 turns it off.
void crashAfterWriteBytes(long bytes, unsigned long skipWrites = 0);
constexpr int kCrashExitCode = 86;
/// Cuts the power now: applies the page-cache model and ends the process.
[[noreturn]] void powerCut();

/// File layer calls a fault can hit; Open counts opens for writing only, Remove each
/// KRFile::remove and each entry the shell runner's rm would remove.
enum class FileCall { Open, Write, Sync, Rename, SyncDir, Remove };
/// NoSpace, ReadOnly and IoError fail the call with ENOSPC, EROFS or EIO (a
/// failed write stores nothing and reports 0 bytes); PowerCut cuts the power
/// just before the call.
enum class FileFault { NoSpace, ReadOnly, IoError, PowerCut };
/// From the call of \a call after \a skipCalls further ones on, every such
/// call fails with \a fault until clearFileFaults (or setDeviceRoot).
void failFileCall(FileCall call, FileFault fault, unsigned long skipCalls = 0);
void clearFileFaults();

/* Threads. */

/// While on, creating a GThread's thread fails as the host's does when it runs out of
/// threads or memory (pthread_create's EAGAIN); setDeviceRoot turns it off.
void failThreadCreation(bool on);

/* Locks. */

/// KRMutex::Lock calls now waiting for a mutex another thread holds.
std::size_t waitingLocks();

/* Clock. */

/// Fixes the local time until the next call (or useRealTime).
void setLocalTime(int hour, int minute);
void useRealTime();
/// Real sleep of a wait = span / scale; 0 makes waits return at once.
void setWaitScale(double scale);
/// While on, a wait blocks until advance() passes its deadline or its
/// GThread is stopped; waits on the thread that turned it on still return.
void setManualWaits(bool on);
void advance(long milliseconds);
/// Number of waits begun since the device root was set.
uint64_t waitCount();
/// Number of waits now blocked in manual mode, waiting for advance().
std::size_t blockedWaits();

/* ISP model; a channel of -1 means every channel. */

struct Dynamic {
	int type = 0;
	int defaultValue = 0;
	std::vector<int> items;
};

void ispReset();
/// What a read of \a cmd returns until the next set of it.
void ispSetValue(int channel, int cmd, int value);
int ispValue(int channel, int cmd);
/// Adds or replaces \a cmd in the dynamic command list (at most 16).
void ispSetDynamic(int channel, int cmd, const Dynamic &dynamic);
void ispClearDynamic(int channel);
/// Makes every call of \a cmd answer \a code; 0 clears it.
void ispSetFail(int channel, int cmd, int code);
/// What option 4 (execution status) of \a cmd reports; 0 until set.
void ispSetExecStatus(int channel, int cmd, int status);
void ispSetNight(int channel, bool night);
void ispSetVersion(int channel, const std::string &text);
/// From now until ispReset, the list and range answers report these counts
/// as they are (not clamped to 16 and 64), to test bounds; the entries written
/// stay within the records.
void ispSetRawCounts(int channel, int cmdCount, int itemsCount);
/// Runs \a hook (channel, command, option) on the calling thread before each IA
/// call, outside the ISP model's lock, so a test can act between a caller's
/// steps; an empty hook removes it, as ispReset does.
void onIaCall(std::function<void(int, int, int)> hook);
/// Runs \a hook the same way after each IA call, once the ISP model has answered.
void onIaReturn(std::function<void(int, int, int)> hook);

/// Applies one statement of the camera.conf language; false when malformed.
bool applyConfLine(const std::string &line);
/// Loads a camera.conf file given by device path; false when unreadable.
bool loadCameraConf(const std::string &devicePath = "/sim/camera.conf");

/* Journal of IA calls and video notifications, also kept in "/sim/journal". */

/// Where journal lines go: memory and "/sim/journal" (the default), memory only,
/// or nowhere (no line is built, so an IA call allocates nothing). Kept across
/// setDeviceRoot, like the wait scale.
enum class JournalMode { File, Memory, Off };
void setJournalMode(JournalMode mode);
/// IA calls made since the device root was set, in every journal mode.
uint64_t iaCalls();

/// The journal in memory keeps its newest lines only: \a lines at most (at
/// least 1; kDefaultJournalCapacity until set). Kept across setDeviceRoot.
/// The file "/sim/journal" keeps every line.
constexpr std::size_t kDefaultJournalCapacity = 16384;
void setJournalCapacity(std::size_t lines);

/// The lines the journal keeps in memory, oldest first.
std::vector<std::string> journal();
/// The journal lines from index \a next on (counted from the last clear, the
/// dropped lines included), for a reader that follows the journal; \a next
/// becomes the journal's length. Lines dropped before they were read are
/// skipped; a journal shorter than \a next was cleared since and is read from
/// its start.
std::vector<std::string> journalFrom(std::size_t &next);
void clearJournal();
/// Appends the line "mark TEXT" to the journal.
void journalMark(const std::string &text);

/// Simulated video-stream module: records notifications, returns streams.
class SimVideoStream : public VideoStreamModule
{
public:
	int getStreamParamList(std::vector<AVStreamParam> &out) override;
	int notifySensorParam(int channel, int code, int value) override;

	void setStreams(const std::vector<AVStreamParam> &streams);
	/// Appends one stream to the list.
	void addStream(const AVStreamParam &stream);
	/// What notifySensorParam answers from now on.
	void setNotifyResult(int result);

private:
	std::mutex m_mutex;
	std::vector<AVStreamParam> m_streams;
	int m_nNotifyResult = 0;
};

/// The stream module configured by "stream" statements.
SimVideoStream &videoStream();

} // namespace sim
