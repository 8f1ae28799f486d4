// Reading the version stamp with the reason it could not be read.
#include "persistence/VersionStamp.h"

#include "persistence/DevicePaths.h"
#include "persistence/SensorFile.h"
#include "platform/KRFile.h"

StampRead readVersionStamp(u32 *p)
{
	if (!KRFile::exists(kVersionFile))
		return StampRead::Missing;
	KRFile file;
	if (!file.open(kVersionFile, KRFile::modeRead))
		return StampRead::Unreadable;
	const int count = file.read(reinterpret_cast<char *>(p), sizeof(*p));
	if (count < 0)
		return StampRead::Unreadable;
	return count == sizeof(*p) ? StampRead::Value : StampRead::Short;
}
