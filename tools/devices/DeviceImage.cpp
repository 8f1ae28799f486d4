/*
 * Finds the directory of sample device images and copies the image of one kind into a target
 * directory. The copy runs in steps that share one error code, so the first failure stops the
 * later steps and supplies the message.
 */
#include "tools/devices/DeviceImage.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// Directories every camera has, which an image cannot carry while they are empty.
constexpr const char *kSkeletonDirs[]
	= { "tmp", "mnt/mtd/log", "mnt/mtd/sign", "mnt/mtd/code/config_file" };

} // namespace

std::string deviceImagesDir()
{
#ifdef SENSOR_INSTALLED_IMAGES
	// An installed program finds the images at their place beside its own.
	std::error_code ec;
	const fs::path program = fs::read_symlink("/proc/self/exe", ec);
	const fs::path installed = program.parent_path() / SENSOR_INSTALLED_IMAGES;
	// If the program's link could not be read, ec is already set and the source tree is used
	// instead.
	if (!ec && fs::is_directory(installed, ec))
		return installed.lexically_normal().string();
#endif
	return std::string(SENSOR_SOURCE_DIR) + "/devices";
}

bool copyDeviceImage(const std::string &kind, const std::string &targetDir, std::string &error)
{
	const fs::path source = fs::path(deviceImagesDir()) / kind;
	std::error_code ec;
	// An empty kind would name the images directory itself, which exists, so it is refused
	// explicitly.
	if (kind.empty() || kind.find('/') != std::string::npos || !fs::is_directory(source, ec)) {
		error = "no device image named \"" + kind + "\" in " + deviceImagesDir();
		return false;
	}
	fs::create_directories(targetDir, ec);
	// Files of the same name are replaced; others already in targetDir stay.
	if (!ec)
		fs::copy(source, targetDir,
			 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
	for (const char *dir : kSkeletonDirs)
		if (!ec)
			fs::create_directories(fs::path(targetDir) / dir, ec);
	if (ec) {
		error = "copying " + source.string() + " to " + targetDir + ": " + ec.message();
		return false;
	}
	return true;
}
