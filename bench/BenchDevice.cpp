// A controller initialised on a fresh copy of a sample device image.
#include "bench/BenchDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <vector>

#include "persistence/DevicePaths.h"
#include "platform/MachineInfo.h"
#include "sim/sim.h"
#include "tools/devices/DeviceImage.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// Sets up a private copy of a sample device image on the host and runs an initialised controller
// on it. The BenchDevice constructor makes the directory, points the process-wide simulator
// settings at it and calls init; the destructor takes this down again. deviceFor keeps one such
// device and replaces it when another kind or channel is asked for. A setup step that fails prints
// its reason and ends the process with status 1.
[[noreturn]] void fail(const std::string &what)
{
	std::fprintf(stderr, "sensor_bench: %s\n", what.c_str());
	std::exit(1);
}

bool isTmpfs(const char *path)
{
	// A path that cannot be queried counts as not being a tmpfs.
	struct statfs info;
	return ::statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

std::string chooseDeviceFolder()
{
	if (const char *chosen = std::getenv("SENSOR_BENCH_DIR"))
		return chosen;
	if (isTmpfs("/dev/shm"))
		return "/dev/shm";
	return fs::temp_directory_path().string();
}

std::string makeHostDir()
{
	// mkdtemp replaces the six X's in place, so the same string then holds the real path.
	std::string pattern = (fs::path(deviceFolder()) / "sensor_bench-XXXXXX").string();
	if (!mkdtemp(pattern.data()))
		fail("cannot create " + pattern);
	return pattern;
}

/// The module of \a channel in the image's module configuration (the first when absent).
ModuleConfigure moduleOf(int channel)
{
	MachineInfo info;
	SystemInfoParser::parseMachineInfo(kMachineInfoFile, info);
	std::vector<ModuleConfigure> modules;
	ModuleConfigureParser::parse(kModuleConfigFile, info.getHardwareModel(),
				     info.getHardwareCode(), modules);
	if (modules.empty())
		fail("the image has no module");
	// Channels count from 1. With a single module, channel 2 gives index 1, which is out of range
	// and falls back to module 0; channel 0 wraps to a huge index and does the same.
	const std::size_t index = static_cast<std::size_t>(channel - 1);
	return modules[index < modules.size() ? index : 0];
}

std::unique_ptr<BenchDevice> g_device;

} // namespace

const std::string &deviceFolder()
{
	// Chosen on the first call and then fixed, so a later change of the environment has no effect.
	static const std::string folder = chooseDeviceFolder();
	return folder;
}

std::string deviceFolderFileSystem()
{
	struct statfs info;
	if (::statfs(deviceFolder().c_str(), &info) != 0)
		return "unknown";
	switch (info.f_type) {
	case TMPFS_MAGIC:
		return "tmpfs";
	case EXT4_SUPER_MAGIC:
		return "ext4";
	default: {
		// Exactly large enough: 7 characters of prefix, up to 16 hex digits and the terminator.
		char hex[24];
		std::snprintf(hex, sizeof hex, "type 0x%lx",
			      static_cast<unsigned long>(info.f_type));
		return hex;
	}
	}
}

std::string labelOf(const ImageChannel &image)
{
	return std::string(image.kind) + "/" + std::to_string(image.channel);
}

// m_image copies the pointers, not the text, so the kind string must outlive the device.
BenchDevice::BenchDevice(const ImageChannel &image) : m_image(image), m_strHostDir(makeHostDir())
{
	std::string error;
	if (!copyDeviceImage(image.kind, m_strHostDir, error))
		fail(error);
	// The root has to be in place before moduleOf and init read device paths.
	sim::setDeviceRoot(m_strHostDir);
	sim::setJournalMode(sim::JournalMode::Off);
	sim::setWaitScale(0);
	sim::setManualWaits(true);
	m_objModule = moduleOf(image.channel);
	m_pController = std::make_unique<ISensorController>();
	m_pController->setChannelID(image.channel);
	m_pController->setVideoStreamModule(&sim::videoStream());
	if (!m_pController->init(m_objModule))
		fail("init failed on " + labelOf(image));
}

BenchDevice::~BenchDevice()
{
	// The controller goes first, while its device root and files still exist.
	m_pController->uinit();
	m_pController.reset();
	sim::setManualWaits(false);
	sim::setDeviceRoot("");
	// With an error code, a failed removal does not throw out of the destructor.
	std::error_code ec;
	fs::remove_all(m_strHostDir, ec);
}

std::string BenchDevice::hostPath(const std::string &devicePath) const
{
	// Plain joining, so devicePath must start with a slash; the path operator / would drop the
	// host directory before an absolute path.
	return m_strHostDir + devicePath;
}

BenchDevice &deviceFor(const ImageChannel &image)
{
	if (!g_device || std::strcmp(g_device->image().kind, image.kind) != 0
	    || g_device->image().channel != image.channel) {
		// The old device must end first. Its destructor resets the process-wide root, which would
		// otherwise undo what the new constructor had just set.
		g_device.reset();
		g_device = std::make_unique<BenchDevice>(image);
	}
	return *g_device;
}

void releaseDevice()
{
	g_device.reset();
}

} // namespace bench
