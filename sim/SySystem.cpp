// Shell runner of the simulation: only "rm" of device paths, inside the device root.
//
// Accepted: rm [-r|-f|-rf|-fr ...] PATH..., where every PATH is an absolute device
// path that may hold glob patterns. Anything else, and any shell syntax, is refused
// with -1 and a line on standard error; no real shell is ever started. Each match
// must lie strictly inside the device root (symbolic links are removed, never
// followed). Result: 0 on success, 1 when something could not be removed (an armed
// Remove fault of the file layer fails each match).
#include "platform/sy_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sim/SimInternal.h"
#include "sim/sim.h"

namespace fs = std::filesystem;

namespace {

struct RemoveRequest {
	bool recursive = false;
	bool force = false;
	std::vector<std::string> paths;
};

int refuse(const char *command, const char *reason)
{
	std::fprintf(stderr, "sy_system: refused (%s): %s\n", reason, command ? command : "(null)");
	return -1;
}

bool applyFlags(const std::string &flags, RemoveRequest &request)
{
	if (flags.size() < 2)
		return false;
	for (std::size_t i = 1; i < flags.size(); ++i) {
		if (flags[i] == 'r' || flags[i] == 'R')
			request.recursive = true;
		else if (flags[i] == 'f')
			request.force = true;
		else
			return false;
	}
	return true;
}

/// Splits an "rm" command into flags and paths; false for anything else.
bool parseRemove(const char *command, RemoveRequest &request, const char *&reason)
{
	if (std::strpbrk(command, ";&|`$()<>\\\"'\n{}~!")) {
		reason = "shell syntax";
		return false;
	}
	std::istringstream words(command);
	std::string word;
	if (!(words >> word) || word != "rm") {
		reason = "only rm is simulated";
		return false;
	}
	while (words >> word) {
		if (word[0] == '-' && request.paths.empty()) {
			if (!applyFlags(word, request)) {
				reason = "unknown rm option";
				return false;
			}
		} else if (word[0] == '/') {
			request.paths.push_back(word);
		} else {
			reason = "not an absolute device path";
			return false;
		}
	}
	if (request.paths.empty()) {
		reason = "no path";
		return false;
	}
	return true;
}

/// A path that a pattern's components matched: plain when none of them was a link, "."
/// or "..", so that it lies under the root where it is written; its dirent type.
struct Match {
	std::string path;
	bool plain;
	unsigned char type;
};

/// Adds \a name of \a dir to \a found when it exists: as anything when it is the pattern's
/// last component (a link is not followed), as a directory otherwise. \a type is the
/// listing's, DT_UNKNOWN for a name not listed.
void addIfPresent(std::vector<Match> &found, const Match &dir, const std::string &name,
		  unsigned char type, bool last)
{
	Match match{ dir.path + "/" + name, dir.plain && name != "." && name != "..", type };
	struct stat info;
	if (type == DT_UNKNOWN) {
		if (::lstat(match.path.c_str(), &info) != 0)
			return;
		match.type = IFTODT(info.st_mode);
	}
	if (!last && match.type == DT_LNK) {
		if (::stat(match.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
			return;
		match.plain = false;
		match.type = DT_DIR;
	}
	if (last || match.type == DT_DIR)
		found.push_back(std::move(match));
}

/// The host paths that \a devicePattern matches under \a root, as glob(3) finds
/// them: one component at a time, a wildcard never matching a leading dot. The
/// root's own name is taken as it is.
std::vector<Match> matchesOf(const std::string &root, const std::string &devicePattern)
{
	std::vector<Match> found{ { root, true, DT_DIR } };
	std::vector<sim::detail::HostEntry> entries;
	for (std::size_t at = 0; at < devicePattern.size() && !found.empty();) {
		const std::size_t end = std::min(devicePattern.find('/', at), devicePattern.size());
		const std::string part = devicePattern.substr(at, end - at);
		at = end + 1;
		if (part.empty())
			continue;
		const bool last = devicePattern.find_first_not_of('/', end) == std::string::npos;
		std::vector<Match> next;
		for (const Match &dir : found) {
			if (part.find_first_of("*?[") == std::string::npos) {
				addIfPresent(next, dir, part, DT_UNKNOWN, last);
				continue;
			}
			if (!sim::detail::listHostEntries(dir.path.c_str(), entries))
				continue;
			for (const sim::detail::HostEntry &entry : entries)
				if (::fnmatch(part.c_str(), entry.name.c_str(), FNM_PERIOD) == 0)
					addIfPresent(next, dir, entry.name, entry.type, last);
		}
		found = std::move(next);
	}
	return found;
}

/// Whether matches lie inside the device root; a glob's matches share few parents,
/// so each parent is resolved once.
class RootCheck
{
public:
	explicit RootCheck(const fs::path &root) : m_root(root) { }

	/// True when \a match is a proper descendant of the root (its parent resolved).
	bool inside(const std::string &match)
	{
		const std::size_t slash = match.rfind('/');
		const std::string name = match.substr(slash == std::string::npos ? 0 : slash + 1);
		if (slash == std::string::npos || name.empty() || name == "." || name == "..")
			return false;
		const std::string parent = slash == 0 ? "/" : match.substr(0, slash);
		const auto known = m_parents.find(parent);
		if (known != m_parents.end())
			return known->second;
		return m_parents[parent] = parentInside(parent);
	}

private:
	bool parentInside(const std::string &parent) const
	{
		std::error_code error;
		const fs::path resolved = fs::canonical(parent, error);
		if (error)
			return false;
		if (resolved == m_root)
			return true;
		const auto relative = resolved.lexically_relative(m_root);
		return !relative.empty() && *relative.begin() != "..";
	}

	const fs::path &m_root;
	std::map<std::string, bool> m_parents;
};

bool removeMatch(const Match &match, bool recursive)
{
	if (sim::detail::removalFails())
		return false;
	if (match.type != DT_DIR)
		return ::unlink(match.path.c_str()) == 0;
	std::error_code error;
	if (recursive)
		fs::remove_all(match.path, error);
	return recursive && !error;
}

int removePattern(const fs::path &root, const std::string &devicePattern, const RemoveRequest &rm)
{
	const std::string &deviceRoot = sim::deviceRoot();
	const std::vector<Match> matches = matchesOf(deviceRoot, devicePattern);
	int result = !matches.empty() || rm.force ? 0 : 1;
	RootCheck check(root);
	for (const Match &match : matches) {
		// A plain match below the root is inside it; any other is resolved.
		const bool inside = match.plain ? match.path.size() > deviceRoot.size()
						: check.inside(match.path);
		if (!inside) {
			std::fprintf(stderr,
				     "sy_system: not removing %s: outside the device root\n",
				     match.path.c_str());
			result = 1;
		} else if (!removeMatch(match, rm.recursive)) {
			result = 1;
		}
	}
	return result;
}

} // namespace

int sy_system(const char *command, int)
{
	if (!command)
		return refuse(command, "no command");
	RemoveRequest request;
	const char *reason = "";
	if (!parseRemove(command, request, reason))
		return refuse(command, reason);
	std::error_code error;
	fs::path root = fs::canonical(sim::deviceRoot(), error);
	if (sim::deviceRoot().empty() || error)
		return refuse(command, "no device root");
	char checked[4096];
	for (const std::string &path : request.paths)
		if (!sim::mapPath(path.c_str(), checked, sizeof checked))
			return refuse(command, "path leaves the device root");
	int result = 0;
	for (const std::string &path : request.paths)
		result |= removePattern(root, path, request);
	return result;
}
