// Removal of the parameter files by the cleanup command, checked on the flash.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ParameterCleanup.h"

#include <string>
#include <vector>

#include "diag/SensorTrace.h"
#include "persistence/DevicePaths.h"
#include "platform/KRFile.h"
#include "platform/sy_system.h"

namespace {

bool startsWith(const std::string &name, const char *prefix)
{
	return name.rfind(prefix, 0) == 0;
}

/// The entries the cleanup command matches, as device paths.
std::vector<std::string> cleanupMatches()
{
	std::vector<std::string> matches;
	std::vector<std::string> dirs;
	if (!KRFile::listDirectory(kCleanupRoot, dirs))
		return matches;
	for (const std::string &dir : dirs) {
		std::vector<std::string> names;
		const std::string dirPath = kCleanupRoot + dir + "/";
		if (!startsWith(dir, kCleanupDirPrefix)
		    || !KRFile::listDirectory(dirPath.c_str(), names))
			continue;
		for (const std::string &name : names)
			if (startsWith(name, kCleanupFilePrefix))
				matches.push_back(dirPath + name);
	}
	return matches;
}

} // namespace

bool removeParameterFiles(const char *func, const char *context)
{
	// The command's own result says nothing about a file that stayed: the flash is asked.
	sy_system(kParameterCleanupCommand, 30);
	const std::vector<std::string> left = cleanupMatches();
	for (const std::string &path : left)
		SNS_WARN_LOGGED_AS(func, "%s: %s is still there, its values stay\n", context,
				   path.c_str());
	return left.empty();
}
