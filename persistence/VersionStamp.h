// Reading the version stamp with the reason it could not be read.
#pragma once

#include "platform/SensorTypes.h"

/// How the version stamp read.
enum class StampRead {
	Value, ///< its first four bytes are in *p
	Missing, ///< there is no stamp
	Short, ///< it holds fewer than four bytes
	Unreadable, ///< it exists but cannot be opened or read (a directory, no permission)
};

/// Reads the stamp into \a p; a short stamp's bytes are stored as getVersion stores them.
StampRead readVersionStamp(u32 *p);
