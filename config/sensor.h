// Filling and releasing the configuration record.
#pragma once

#include <cstddef>

#include "config/SysConfig.h"
#include "platform/ModuleConfigure.h"
#include "platform/SensorTypes.h"

struct MergedStyle;

SNS_EXPORT int initSysConf(int channel, const ModuleConfigure &module, SysConfig *conf);
/// As initSysConf, and hands on what the merge leaves beside the style text.
int initSysConf(int channel, const ModuleConfigure &module, SysConfig *conf, MergedStyle &merged);
SNS_EXPORT void uinitSysConf(SysConfig *conf);

/// Longest detail value the parsers deliver; longer values are cut to this width,
/// so a zeroed buffer of kDetailValueMax + 1 bytes always stays terminated.
inline constexpr size_t kDetailValueMax = 9;

/// Reads the (name=value) field \a name of a module detail text.
SNS_EXPORT int getDetailFieldTou32(const char *detail, const char *name, u32 *value);
/// As getDetailFieldTou32; copies the value's characters without a terminator.
SNS_EXPORT int getDetailFieldToStr(const char *detail, const char *name, char *value);
