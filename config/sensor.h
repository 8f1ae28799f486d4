// Filling and releasing the configuration record.
#pragma once

#include "config/SysConfig.h"
#include "platform/ModuleConfigure.h"
#include "platform/SensorTypes.h"

SNS_EXPORT int initSysConf(int channel, const ModuleConfigure &module, SysConfig *conf);
SNS_EXPORT void uinitSysConf(SysConfig *conf);
/// Reads the (name=value) field \a name of a module detail text.
SNS_EXPORT int getDetailFieldTou32(const char *detail, const char *name, u32 *value);
/// As getDetailFieldTou32; copies the value's characters without a terminator.
SNS_EXPORT int getDetailFieldToStr(const char *detail, const char *name, char *value);
