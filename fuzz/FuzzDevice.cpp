// Fuzz harness support: one simulated device directory per process, quiet traces.
#include "fuzz/FuzzDevice.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sim.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

/// Level -1 hides every trace class, assert messages included, and keeps them
/// out of the error log; the second line leaves assertions off.
constexpr const char *kDebugSwitch = "/mnt/mtd/sign/Debug.sign";
constexpr const char *kQuietSwitch = "-1\n0\n";

std::string g_strHostDir;

void removeDevice()
{
	sim::setDeviceRoot("");
	std::error_code error;
	fs::remove_all(g_strHostDir, error);
}

void writeHostFile(const std::string &devicePath, const std::string &bytes)
{
	const fs::path host = sim::hostPath(devicePath);
	fs::create_directories(host.parent_path());
	std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

void initDevice()
{
	if (!g_strHostDir.empty())
		return;
	std::string pattern = (fs::temp_directory_path() / "sensorfuzz-XXXXXX").string();
	if (!mkdtemp(pattern.data())) {
		std::perror("mkdtemp");
		std::abort();
	}
	g_strHostDir = pattern;
	fs::create_directories(fs::path(g_strHostDir) / "tmp");
	sim::setDeviceRoot(g_strHostDir);
	sim::setWaitScale(0);
	writeHostFile(kDebugSwitch, kQuietSwitch);
	std::atexit(removeDevice);
}

} // namespace fuzz
