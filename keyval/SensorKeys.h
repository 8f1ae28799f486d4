// The keys of the key-command map, each named once, and the size of the map.
#pragma once

#include <iterator>

#include "platform/SensorTypes.h"

/// Every key of the key-command map with the name its row stores, in the map's order:
/// X(name, key). Row 107 stores an IA command's name as its key name.
#define SENSOR_KEY_LIST(X)                                                                         \
	X(KEY_BRIGHTNESS, 34)                                                                      \
	X(KEY_SATURATION, 2337)                                                                    \
	X(KEY_CONTRAST, 2353)                                                                      \
	X(KEY_SHARPNESS, 2321)                                                                     \
	X(KEY_METER_AREA, 96)                                                                      \
	X(KEY_EXPOSE_MODE, 16)                                                                     \
	X(KEY_MAX_SHUTTER, 49)                                                                     \
	X(KEY_FIX_SHUTTER, 50)                                                                     \
	X(KEY_MAX_GAIN, 65)                                                                        \
	X(KEY_FIX_GAIN, 66)                                                                        \
	X(KEY_IRIS_SWITCH, 80)                                                                     \
	X(KEY_IRIS_SPEED, 81)                                                                      \
	X(KEY_IRIS_POSITION, 82)                                                                   \
	X(KEY_IRIS_SIZE, 83)                                                                       \
	X(KEY_IRIS_UP, 17)                                                                         \
	X(KEY_IRIS_DOWN, 18)                                                                       \
	X(KEY_WB_MODE, 768)                                                                        \
	X(KEY_R_GAIN, 770)                                                                         \
	X(KEY_B_GAIN, 771)                                                                         \
	X(KEY_DN_MODE, 144)                                                                        \
	X(KEY_DELAY, 147)                                                                          \
	X(KEY_IR_SWITCH, 160)                                                                      \
	X(KEY_IR_MODE, 161)                                                                        \
	X(KEY_IR_AUTO_STRG_NEAR, 162)                                                              \
	X(KEY_IR_MANUAL_STRG_NEAR, 163)                                                            \
	X(KEY_IR_AUTO_STRG_MEDIUM, 164)                                                            \
	X(KEY_IR_MANUAL_STRG_MEDIUM, 165)                                                          \
	X(KEY_IR_AUTO_STRG_FAR, 166)                                                               \
	X(KEY_IR_MANUAL_STRG_FAR, 167)                                                             \
	X(KEY_WHITE_SWITCH, 170)                                                                   \
	X(KEY_WHITE_MODE, 171)                                                                     \
	X(KEY_WHITE_MANUAL_STRG, 172)                                                              \
	X(KEY_WHITE_MANUAL_STRG_MEDIUM, 173)                                                       \
	X(KEY_WHITE_MANUAL_STRG_FAR, 174)                                                          \
	X(KEY_2D_NR_SWITCH, 2304)                                                                  \
	X(KEY_2D_NR_MODE, 2305)                                                                    \
	X(KEY_2D_NR_STRG_A, 2306)                                                                  \
	X(KEY_2D_NR_STRG_M, 2307)                                                                  \
	X(KEY_3D_NR_SWITCH, 2308)                                                                  \
	X(KEY_3D_NR_MODE, 2309)                                                                    \
	X(KEY_3D_NR_STRG_A, 2312)                                                                  \
	X(KEY_3D_NR_STRG_M, 2313)                                                                  \
	X(KEY_WDR_MODE, 2368)                                                                      \
	X(KEY_WDR_STRG, 2369)                                                                      \
	X(KEY_HLC_SWITCH, 112)                                                                     \
	X(KEY_HLC_STRG, 113)                                                                       \
	X(KEY_BLC_SWITCH, 128)                                                                     \
	X(KEY_BLC_MODE, 129)                                                                       \
	X(KEY_BLC_STRG, 130)                                                                       \
	X(KEY_ANTI_SHAKE_SWITCH, 2416)                                                             \
	X(KEY_ANTI_SHAKE_STRG, 2417)                                                               \
	X(KEY_DEFLG_SWITCH, 2400)                                                                  \
	X(KEY_DEFLG_STRG, 2401)                                                                    \
	X(KEY_IN_OUT_SIDE, 176)                                                                    \
	X(KEY_MIRROR, 2384)                                                                        \
	X(KEY_BEAWAY, 2385)                                                                        \
	X(KEY_DTN_THR, 145)                                                                        \
	X(KEY_NTD_THR, 146)                                                                        \
	X(KEY_DN_SENSITIVITY, 154)                                                                 \
	X(KEY_DTN_H, 149)                                                                          \
	X(KEY_DTN_M, 150)                                                                          \
	X(KEY_NTD_H, 151)                                                                          \
	X(KEY_NTD_M, 152)                                                                          \
	X(KEY_AUTO_FOCUS_MODE, 1536)                                                               \
	X(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537)                                                         \
	X(KEY_AUTO_FOCUS_SENSITIVITY, 1538)                                                        \
	X(KEY_AUTO_FOCUS_ONCE, 1539)                                                               \
	X(KEY_LENS_RESET, 1616)                                                                    \
	X(KEY_ZOOM_OUT, 1570)                                                                      \
	X(KEY_ZOOM_IN, 1569)                                                                       \
	X(KEY_FOCUS_NEAR, 1553)                                                                    \
	X(KEY_FOCUS_FAR, 1554)                                                                     \
	X(KEY_DIGITAL_ZOOM, 1584)                                                                  \
	X(KEY_MZOOM_SPEED, 1571)                                                                   \
	X(KEY_SCHEME_MODE, 8000)                                                                   \
	X(KEY_SCHEME_START_HOUR, 8001)                                                             \
	X(KEY_SCHEME_START_MIN, 8002)                                                              \
	X(KEY_SCHEME_END_HOUR, 8003)                                                               \
	X(KEY_SCHEME_END_MIN, 8004)                                                                \
	X(KEY_EMPTY1, 10)                                                                          \
	X(KEY_EMPTY2, 11)                                                                          \
	X(KEY_MF_POSITION, 1552)                                                                   \
	X(KEY_MZ_POSITION, 1568)                                                                   \
	X(KEY_CAP_OFF_ADJ_DIRECTION, 2432)                                                         \
	X(KEY_CAP_OFF_ADJ_STEP, 2433)                                                              \
	X(KEY_CAP_OFF_ADJ_H_MIN, 2434)                                                             \
	X(KEY_CAP_OFF_ADJ_H_MAX, 2435)                                                             \
	X(KEY_CAP_OFF_ADJ_H_CUR, 2436)                                                             \
	X(KEY_CAP_OFF_ADJ_V_MIN, 2437)                                                             \
	X(KEY_CAP_OFF_ADJ_V_MAX, 2438)                                                             \
	X(KEY_CAP_OFF_ADJ_V_CUR, 2439)                                                             \
	X(KEY_SENSOR_FPS, 2497)                                                                    \
	X(KEY_FREEZE, 2512)                                                                        \
	X(KEY_GAMMA, 2528)                                                                         \
	X(KEY_DN_AF_MODE, 2560)                                                                    \
	X(KEY_NONE_COLOR_MODE, 8201)                                                               \
	X(KEY_DVE_MODE, 8202)                                                                      \
	X(KEY_AUTO_TIME, 8203)                                                                     \
	X(KEY_AUTO_TEMPR, 8209)                                                                    \
	X(KEY_CONTROL_FFC_MODE, 8204)                                                              \
	X(KEY_IMAGES_ADJUST, 8205)                                                                 \
	X(KEY_IMAGES_REGULATE, 8206)                                                               \
	X(KEY_FOCUS_SPEED_LEVEL, 8207)                                                             \
	X(KEY_DVE_TYPE, 8208)                                                                      \
	X(KEY_SHUTTER_ADJUST, 8211)                                                                \
	X(KEY_BACKGROUND_ADJUST, 8212)                                                             \
	X(KEY_TEMPERATURE_STRIP_SWITCH, 8217)                                                      \
	X(IA_CMD_UI_SHUTTER_RESET, 8231)                                                           \
	X(KEY_PANO_STITCH_DIST, 9000)                                                              \
	X(KEY_PANO_SAVE, 9001)                                                                     \
	X(KEY_PANO_RESET, 9002)                                                                    \
	X(KEY_PANO_PREVIEW, 9003)                                                                  \
	X(KEY_PANO_ADJUST_EN, 9004)                                                                \
	X(KEY_PANO_ID, 9005)                                                                       \
	X(KEY_PANO_ADJUST_EN_1, 9101)                                                              \
	X(KEY_PANO_YAW_1, 9102)                                                                    \
	X(KEY_PANO_PITCH_1, 9103)                                                                  \
	X(KEY_PANO_ROLL_1, 9104)                                                                   \
	X(KEY_PANO_OFFSETX_1, 9105)                                                                \
	X(KEY_PANO_OFFSETY_1, 9106)                                                                \
	X(KEY_PANO_ADJUST_EN_2, 9201)                                                              \
	X(KEY_PANO_YAW_2, 9202)                                                                    \
	X(KEY_PANO_PITCH_2, 9203)                                                                  \
	X(KEY_PANO_ROLL_2, 9204)                                                                   \
	X(KEY_PANO_OFFSETX_2, 9205)                                                                \
	X(KEY_PANO_OFFSETY_2, 9206)                                                                \
	X(KEY_PANO_ADJUST_EN_3, 9301)                                                              \
	X(KEY_PANO_YAW_3, 9302)                                                                    \
	X(KEY_PANO_PITCH_3, 9303)                                                                  \
	X(KEY_PANO_ROLL_3, 9304)                                                                   \
	X(KEY_PANO_OFFSETX_3, 9305)                                                                \
	X(KEY_PANO_OFFSETY_3, 9306)                                                                \
	X(KEY_PANO_ADJUST_EN_4, 9401)                                                              \
	X(KEY_PANO_YAW_4, 9402)                                                                    \
	X(KEY_PANO_PITCH_4, 9403)                                                                  \
	X(KEY_PANO_ROLL_4, 9404)                                                                   \
	X(KEY_PANO_OFFSETX_4, 9405)                                                                \
	X(KEY_PANO_OFFSETY_4, 9406)

enum SensorKey : u32 {
#define SNS_KEY_ENUMERATOR(name, key) name = (key),
	SENSOR_KEY_LIST(SNS_KEY_ENUMERATOR)
#undef SNS_KEY_ENUMERATOR
};

/// The listed keys in the map's order.
#define SNS_KEY_VALUE(name, key) (key),
inline constexpr u32 kSensorKeys[] = { SENSOR_KEY_LIST(SNS_KEY_VALUE) };
#undef SNS_KEY_VALUE
/// Rows of the key-command map: one per listed key.
constexpr u32 kKeyCmdRows = std::size(kSensorKeys);
/// Room allocated for the map and init's factory buffers before the map exists.
constexpr u32 kKeyCmdCapacity = 150;

/// The thermal channel: its own parameter files, and four keys off the map.
constexpr int kThermalChannel = 2;

/// Values of KEY_SCHEME_MODE that turn an automation on.
constexpr u32 kSchemeModeSchedule = 1;
constexpr u32 kSchemeModeDayNight = 2;
