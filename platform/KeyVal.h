// One parameter: a key and its 32-bit value.
#pragma once

#include "platform/SensorTypes.h"

struct KeyVal {
	u32 key;
	u32 value; ///< read as a signed int by texts and traces
};

static_assert(sizeof(KeyVal) == 8, "KeyVal is stored as 8 bytes");
