// Test fixture: a fresh simulated device directory per test.
#include "DeviceFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

#include "config/BeawaySwitch.h"
#include "diag/SensorTrace.h"
#include "sim/sim.h"

namespace fs = std::filesystem;

namespace {

// setDebugSwitch writes this device path, and SetUp and clearDebugSwitch remove it. It is turned
// into a host path by sim::hostPath before a file is touched.
constexpr const char *kDebugSwitch = "/mnt/mtd/sign/Debug.sign";

/// Sets or clears the immutable attribute of a host file; false when the file
/// system refuses it.
bool setImmutable(const fs::path &hostPath, bool on)
{
	// Read-only access is enough for the attribute ioctls, and an immutable file could not be
	// opened for writing when the attribute is to be cleared.
	const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	int flags = 0;
	// The flags are read first so that only the immutable bit changes. If the read fails, done is
	// false and the set is skipped, so flags built from the initial 0 are not written over the
	// file's own.
	bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
	flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
	done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
	::close(fd);
	return done;
}

} // namespace

// m_path is declared before m_bHeld and so is initialised first; setImmutable depends on that
// order.
ImmutableHostFile::ImmutableHostFile(std::filesystem::path path)
	: m_path(std::move(path)), m_bHeld(setImmutable(m_path, true))
{
}

ImmutableHostFile::~ImmutableHostFile()
{
	// An immutable file cannot be deleted, so the object has to end before TearDown removes the
	// directory.
	if (m_bHeld)
		setImmutable(m_path, false);
}

void DeviceFixture::SetUp()
{
	// mkdtemp overwrites the six X characters in place, so it needs a writable string, which then
	// holds the real name.
	std::string pattern = (fs::temp_directory_path() / "sensordev-XXXXXX").string();
	ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create " << pattern;
	m_strHostDir = pattern;
	// The root has to be set before removeDeviceFile below, which maps its path through the
	// simulator.
	sim::setDeviceRoot(m_strHostDir);
	sim::setWaitScale(0);
	sim::useRealTime();
	removeDeviceFile(kDebugSwitch);
	resetProcessSwitches();
}

void DeviceFixture::resetProcessSwitches()
{
	g_nDebugLevel = 1;
	g_bEnAssert = false;
	g_bShoWBeawayFalg = true;
}

void DeviceFixture::TearDown()
{
	sim::setDeviceRoot("");
	std::error_code error;
	// The directory name is still empty when SetUp stopped at mkdtemp. The error_code overload
	// keeps a failed removal from throwing out of the teardown.
	if (!m_strHostDir.empty())
		fs::remove_all(m_strHostDir, error);
}

void DeviceFixture::writeDeviceFile(const std::string &devicePath, const std::string &bytes)
{
	fs::path host = sim::hostPath(devicePath);
	// A fatal assertion leaves only this method; the calling test goes on unless it checks for the
	// failure itself.
	ASSERT_FALSE(host.empty()) << "unmappable device path " << devicePath;
	fs::create_directories(host.parent_path());
	std::ofstream file(host, std::ios::binary | std::ios::trunc);
	file << bytes;
	ASSERT_TRUE(file.good()) << "cannot write " << host;
}

std::string readHostFile(const std::filesystem::path &path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream bytes;
	// A file that did not open yields no characters, so the result is an empty string, the same as
	// for an empty file.
	bytes << file.rdbuf();
	return bytes.str();
}

std::string DeviceFixture::readDeviceFile(const std::string &devicePath) const
{
	return readHostFile(sim::hostPath(devicePath));
}

bool DeviceFixture::deviceFileExists(const std::string &devicePath) const
{
	std::string host = sim::hostPath(devicePath);
	std::error_code error;
	return !host.empty() && fs::exists(host, error);
}

void DeviceFixture::makeDeviceDir(const std::string &devicePath)
{
	std::string host = sim::hostPath(devicePath);
	ASSERT_FALSE(host.empty()) << "unmappable device path " << devicePath;
	fs::create_directories(host);
}

void DeviceFixture::removeDeviceFile(const std::string &devicePath)
{
	std::error_code error;
	std::string host = sim::hostPath(devicePath);
	if (!host.empty())
		fs::remove(host, error);
}

void DeviceFixture::replaceInDeviceFile(const std::string &devicePath, const std::string &from,
					const std::string &to)
{
	std::string text = readDeviceFile(devicePath);
	const size_t at = text.find(from);
	// Stops here when the text is absent, because replace with npos as its position would throw
	// std::out_of_range.
	ASSERT_NE(at, std::string::npos) << from << " in " << devicePath;
	writeDeviceFile(devicePath, text.replace(at, from.size(), to));
}

void DeviceFixture::setDebugSwitch(int level, bool enableAssert)
{
	// Level 6 without assertions is written as "6\n0\n".
	writeDeviceFile(kDebugSwitch,
			std::to_string(level) + "\n" + (enableAssert ? "1" : "0") + "\n");
}

void DeviceFixture::clearDebugSwitch()
{
	removeDeviceFile(kDebugSwitch);
}

std::vector<std::string> DeviceFixture::journalLines() const
{
	return sim::journal();
}
