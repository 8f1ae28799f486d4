// Keys of the key-command map that the controller's own logic names.
#pragma once

#include "platform/SensorTypes.h"

enum SensorKey : u32 {
	KEY_EXPOSE_MODE = 16,
	KEY_MAX_SHUTTER = 49,
	KEY_DN_MODE = 144,
	KEY_DTN_THR = 145,
	KEY_NTD_THR = 146,
	KEY_DTN_H = 149,
	KEY_DTN_M = 150,
	KEY_NTD_H = 151,
	KEY_NTD_M = 152,
	KEY_DN_SENSITIVITY = 154,
	KEY_IR_SWITCH = 160,
	KEY_WHITE_SWITCH = 170,
	KEY_WHITE_MODE = 171,
	KEY_AUTO_FOCUS_MODE = 1536,
	KEY_WDR_MODE = 2368,
	KEY_MIRROR = 2384,
	KEY_BEAWAY = 2385,
	KEY_ANTI_SHAKE_SWITCH = 2416,
	KEY_SCHEME_MODE = 8000,
	KEY_NONE_COLOR_MODE = 8201,
	KEY_TEMPERATURE_STRIP_SWITCH = 8217,
};

/// The thermal channel: its own parameter files, and four keys off the map.
constexpr int kThermalChannel = 2;

/// Values of KEY_SCHEME_MODE that turn an automation on.
constexpr u32 kSchemeModeSchedule = 1;
constexpr u32 kSchemeModeDayNight = 2;
