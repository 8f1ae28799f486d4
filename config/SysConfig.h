// Configuration records of one controller.
#pragma once

#include "platform/SensorTypes.h"

/// The module's identity as copied from its ModuleConfigure.
struct ModuleConfig {
	int32_t nModuleId;
	char szModuleName[32];
	char szModuleVersion[10];
	char szParameters[256];
	char szDetail[512];
};

/// One language of the UI file list; both texts are malloc-family blocks.
struct UIFileEntry {
	u32 nLanguageId;
	char szName[32];
	char *szLanguageFile;
	char *szCommonFile;
};

/// User schemes when the module's detail names no max_scheme.
inline constexpr u32 kDefaultSchemeSum = 4;
/// Most user schemes init keeps; the detail text is not trusted.
inline constexpr u32 kMaxSchemeSum = 64;

struct SysConfig {
	ModuleConfig moduleConfig;
	u32 nSchemeSum;
	u32 nUIFileSum;
	UIFileEntry *pstUIFile;
	char *szUIStyle; ///< merged style text, a malloc-family block
	int32_t nDeviceType;
};
