#include "tools/sensorctl/Device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "persistence/DevicePaths.h"
#include "platform/MachineInfo.h"
#include "sim/sim.h"
#include "tools/devices/DeviceImage.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kDebugSign = "/mnt/mtd/sign/Debug.sign";
constexpr double kFastScale = 100;

bool isEmptyDir(const fs::path &dir)
{
	std::error_code ec;
	return fs::is_empty(dir, ec) && !ec;
}

} // namespace

DeviceLock::~DeviceLock()
{
	if (m_fd >= 0)
		::close(m_fd);
}

bool DeviceLock::take(const std::string &dir, std::string &error)
{
	int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		error = "cannot open the device directory " + dir + ": " + std::strerror(errno);
		return false;
	}
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		int cause = errno;
		::close(fd);
		error = cause == EWOULDBLOCK
			? "device directory " + dir + " is in use by another sensorctl session"
			: "cannot lock the device directory " + dir + ": " + std::strerror(cause);
		return false;
	}
	if (m_fd >= 0)
		::close(m_fd);
	m_fd = fd;
	return true;
}

bool prepareDeviceDir(const SessionOptions &options, std::string &error)
{
	std::error_code ec;
	const fs::path dir(options.device);
	if (!options.deviceGiven && !fs::exists(dir, ec)) {
		if (!copyDeviceImage("ipc", options.device, error))
			return false;
		std::fprintf(stderr,
			     "sensorctl: made the device %s from the ipc sample image of %s\n",
			     options.device.c_str(), deviceImagesDir().c_str());
	}
	if (!fs::is_directory(dir, ec)) {
		error = "device directory " + options.device
			+ " does not exist or is not a directory";
		return false;
	}
	if (::access(options.device.c_str(), R_OK | W_OK | X_OK) != 0) {
		error = "device directory " + options.device + " is not readable and writable";
		return false;
	}
	return true;
}

double waitScale(const SessionOptions &options)
{
	return options.fast ? kFastScale : 1;
}

void startSimulation(const SessionOptions &options)
{
	sim::setDeviceRoot(options.device);
	sim::setWaitScale(waitScale(options));
	sim::setManualWaits(true);
	if (options.time)
		sim::setLocalTime(options.time->first, options.time->second);
	else
		sim::useRealTime();
}

bool writeDebugSign(int level, int assertions, std::string &error)
{
	const fs::path path = sim::hostPath(kDebugSign);
	std::error_code ec;
	fs::create_directories(path.parent_path(), ec);
	std::ofstream file(path, std::ios::trunc);
	file << level << '\n' << assertions << '\n';
	file.close();
	if (!file) {
		error = "cannot write " + path.string();
		return false;
	}
	return true;
}

bool readModuleConfig(int channel, ModuleConfigure &out, std::string &error)
{
	MachineInfo machine;
	if (!SystemInfoParser::parseMachineInfo(kMachineInfoFile, machine)) {
		error = std::string("cannot read the machine information ") + kMachineInfoFile;
		return false;
	}
	std::vector<ModuleConfigure> modules;
	if (!ModuleConfigureParser::parse(kModuleConfigFile, machine.getHardwareModel(),
					  machine.getHardwareCode(), modules)
	    || modules.empty()) {
		error = std::string("no module for hardware ") + machine.getHardwareModel()
			+ " code " + machine.getHardwareCode() + " in " + kModuleConfigFile;
		return false;
	}
	// The modules are listed in channel order; a channel without its own takes the first.
	std::size_t index = static_cast<std::size_t>(channel - 1);
	out = modules[index < modules.size() ? index : 0];
	return true;
}

int makeDevice(const MakeDeviceOptions &options)
{
	std::error_code ec;
	const fs::path dir(options.dir);
	if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
		std::fprintf(stderr, "sensorctl: %s is not a directory\n", options.dir.c_str());
		return 1;
	}
	if (fs::exists(dir, ec) && !isEmptyDir(dir) && !options.force) {
		std::fprintf(stderr,
			     "sensorctl: %s is not empty; --force writes the image over it\n",
			     options.dir.c_str());
		return 1;
	}
	std::string error;
	DeviceLock lock;
	if (fs::exists(dir, ec) && !lock.take(options.dir, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		return 1;
	}
	if (!copyDeviceImage(options.kind, options.dir, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		return 1;
	}
	std::fprintf(stderr, "sensorctl: made the device %s from the %s sample image of %s\n",
		     options.dir.c_str(), options.kind.c_str(), deviceImagesDir().c_str());
	return 0;
}
