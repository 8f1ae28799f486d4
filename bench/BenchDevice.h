// A controller initialised on a fresh copy of a sample device image.
#pragma once

#include <memory>
#include <string>

#include "controller/ISensorController.h"
#include "platform/ModuleConfigure.h"

namespace bench {

/// The sample images and channels the benchmarks run on.
struct ImageChannel {
	const char *kind;
	int channel;
	const char *styleFamily; ///< the suffix of the style and diversity files init reads
};
// A double-sensor device (the thermal image) runs every channel as its thermal one,
// so both of its channels read the thermal files.
inline constexpr ImageChannel kImages[] = {
	{ "ipc", 1, "" },
	{ "dome", 1, "_dome" },
	{ "lpr", 1, "" },
	{ "thermal", 1, "_Thermal" },
	{ "thermal", 2, "_Thermal" },
};

/// Label of an image and channel, e.g. "thermal/2".
std::string labelOf(const ImageChannel &image);

/// The host folder the device directories are made in: $SENSOR_BENCH_DIR when set,
/// else /dev/shm when it is a tmpfs, else the temporary directory.
const std::string &deviceFolder();
/// The file system type of deviceFolder(), e.g. "tmpfs" or "ext4".
std::string deviceFolderFileSystem();

class BenchDevice
{
public:
	/// Copies the image into a new host directory, makes it the device root with
	/// waits that return at once on this thread (the scheme thread parks in its
	/// wait), the journal off, and initialises a controller on \a image's channel.
	explicit BenchDevice(const ImageChannel &image);
	~BenchDevice();
	BenchDevice(const BenchDevice &) = delete;
	BenchDevice &operator=(const BenchDevice &) = delete;

	ISensorController &controller() { return *m_pController; }
	const ModuleConfigure &module() const { return m_objModule; }
	const ImageChannel &image() const { return m_image; }
	/// The host path of a device path of this device.
	std::string hostPath(const std::string &devicePath) const;

private:
	ImageChannel m_image;
	std::string m_strHostDir;
	ModuleConfigure m_objModule;
	std::unique_ptr<ISensorController> m_pController;
};

/// The one live device (the device root is process-wide): the one for \a image,
/// made anew when the last request named another image.
BenchDevice &deviceFor(const ImageChannel &image);
/// Ends the live device and removes its directory.
void releaseDevice();

} // namespace bench
