// Sample device images of the repository's devices/ directory.
#pragma once

#include <string>

/// Copies devices/<kind>/ recursively into \a targetDir (created when missing) and adds
/// the camera's empty directories (/tmp, /mnt/mtd/log, /mnt/mtd/sign,
/// /mnt/mtd/code/config_file); false with \a error set when the kind is unknown or a
/// copy fails.
bool copyDeviceImage(const std::string &kind, const std::string &targetDir, std::string &error);

/// The directory that holds the sample images: the installed copy beside an installed
/// program, else the source tree's devices/.
std::string deviceImagesDir();
