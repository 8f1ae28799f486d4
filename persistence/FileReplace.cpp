// Whole-file replacement through a temporary of its own beside the target.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "persistence/FileReplace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "diag/SensorTrace.h"
#include "platform/KRFile.h"

namespace {

/// Temporaries are named "<target>.sns-tmp-<pid>-<sequence>".
constexpr const char kTempMarker[] = ".sns-tmp-";

std::atomic<unsigned long> g_tempSequence{ 0 };

/// The temporaries this process is writing, by device path.
std::mutex g_liveMutex;
std::set<std::string> g_liveTemps;

/// A temporary that is live from construction to destruction; removed then
/// unless it was renamed over its target.
class Temporary
{
public:
	explicit Temporary(const char *target)
		: m_strPath(std::string(target) + kTempMarker + std::to_string(::getpid()) + "-"
			    + std::to_string(++g_tempSequence))
	{
		const std::lock_guard<std::mutex> lock(g_liveMutex);
		g_liveTemps.insert(m_strPath);
	}
	~Temporary()
	{
		if (!m_bRenamed)
			KRFile::remove(m_strPath.c_str());
		const std::lock_guard<std::mutex> lock(g_liveMutex);
		g_liveTemps.erase(m_strPath);
	}
	Temporary(const Temporary &) = delete;
	Temporary &operator=(const Temporary &) = delete;

	const char *path() const { return m_strPath.c_str(); }
	bool renameOver(const char *target)
	{
		m_bRenamed = KRFile::rename(m_strPath.c_str(), target);
		return m_bRenamed;
	}

private:
	std::string m_strPath;
	bool m_bRenamed = false;
};

bool allDigits(const std::string &text)
{
	return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
		return std::isdigit(c);
	});
}

/// The process id in a name that replaceFile gives its temporaries; nullopt for any
/// other name, 0 for an id that no process can have.
std::optional<pid_t> temporaryWriter(const std::string &name)
{
	const std::size_t marker = name.rfind(kTempMarker);
	if (marker == std::string::npos || marker == 0)
		return std::nullopt;
	const std::string tail = name.substr(marker + sizeof kTempMarker - 1);
	const std::size_t dash = tail.find('-');
	if (dash == std::string::npos || !allDigits(tail.substr(0, dash))
	    || !allDigits(tail.substr(dash + 1)))
		return std::nullopt;
	pid_t pid = 0;
	const char *digits = tail.data();
	const auto [end, error] = std::from_chars(digits, digits + dash, pid);
	return error == std::errc() && end == digits + dash ? pid : 0;
}

/// True while another process of that id runs: its temporaries may be live.
bool isOtherLiveProcess(pid_t pid)
{
	return pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

/// The directory that holds \a file_name, as a device path.
std::string directoryOf(const char *file_name)
{
	const std::string name(file_name);
	const std::size_t slash = name.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : name.substr(0, slash);
}

} // namespace

std::string errorText(int error)
{
	return error ? std::error_code(error, std::generic_category()).message()
		     : "no reason given";
}

ReplaceResult replaceFile(const char *file_name, const char *data, unsigned size)
{
	if (!file_name)
		return { ReplaceStep::NotOpened, -1, EINVAL };
	Temporary temp(file_name);
	KRFile file;
	// errno is taken at once: the reports and the temporary's removal run file calls.
	if (!file.open(temp.path(), KRFile::modeWrite | KRFile::modeTruncate))
		return { ReplaceStep::NotOpened, -1, errno };
	errno = 0; // a short count may come without a reason
	const int written = file.write(data, size);
	if (written < 0 || static_cast<unsigned>(written) != size)
		return { ReplaceStep::ShortWrite, written, errno };
	const bool synced = file.sync();
	const int syncError = errno;
	file.close();
	SNS_CHECK_T(synced, "file.sync()", "file_name(%s) error(%s)\n", file_name,
		    errorText(syncError).c_str());
	if (!synced)
		return { ReplaceStep::NotSynced, written, syncError };
	const bool renamed = temp.renameOver(file_name);
	const int renameError = errno;
	SNS_CHECK_T(renamed, "KRFile::rename(tempName, file_name)", "file_name(%s) error(%s)\n",
		    file_name, errorText(renameError).c_str());
	if (!renamed)
		return { ReplaceStep::NotRenamed, written, renameError };
	const std::string dir = directoryOf(file_name);
	const bool durable = KRFile::syncDirectory(dir.c_str());
	const int dirError = errno;
	SNS_CHECK_T(durable, "KRFile::syncDirectory(dir)", "file_name(%s) error(%s)\n", file_name,
		    errorText(dirError).c_str());
	return { durable ? ReplaceStep::Done : ReplaceStep::DirectoryNotSynced, written,
		 durable ? 0 : dirError };
}

void removeStaleTemporaries(const char *dir)
{
	std::vector<std::string> names;
	if (!KRFile::listDirectory(dir, names))
		return;
	std::string prefix(dir);
	if (prefix.empty() || prefix.back() != '/')
		prefix.push_back('/');
	const std::lock_guard<std::mutex> lock(g_liveMutex);
	for (const std::string &name : names) {
		const std::string path = prefix + name;
		const std::optional<pid_t> writer = temporaryWriter(name);
		if (!writer || g_liveTemps.count(path) || isOtherLiveProcess(*writer))
			continue;
		if (KRFile::remove(path.c_str()))
			SNS_INFO("removed stale temporary file %s\n", path.c_str());
	}
}
