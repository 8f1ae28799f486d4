// The key-command map, its lookup and the two generic handlers.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/KeyCmdMap.h"

#include <array>
#include <cstring>

#include "diag/SensorTrace.h"
#include "platform/ia.h"

// Ties a key to the command number sent for it and to the member function that handles it,
// followed by both names as text. The two numbers are the same constant in most rows, but not in
// all: KEY_IRIS_SIZE is sent as IA_CMD_IRIS_SIZE, and KEY_SENSOR_FPS as IA_CMD_SENSOR_FPS. The
// KEY_SCHEME_ rows and the two KEY_EMPTY rows have a null handler and command 0, so code that
// calls through a row has to test the handler first. The handler's text is a plain literal that
// nothing here compares with the pointer, so change both together.
constexpr keycmd kKeyCmdTable[kKeyCmdRows] = {
	{ KEY_BRIGHTNESS, KEY_BRIGHTNESS, &ISensorController::doIaCmd, "KEY_BRIGHTNESS",
	  "&ISensorController::doIaCmd" },
	{ KEY_SATURATION, KEY_SATURATION, &ISensorController::doIaCmd, "KEY_SATURATION",
	  "&ISensorController::doIaCmd" },
	{ KEY_CONTRAST, KEY_CONTRAST, &ISensorController::doIaCmd, "KEY_CONTRAST",
	  "&ISensorController::doIaCmd" },
	{ KEY_SHARPNESS, KEY_SHARPNESS, &ISensorController::doIaCmd, "KEY_SHARPNESS",
	  "&ISensorController::doIaCmd" },
	{ KEY_METER_AREA, KEY_METER_AREA, &ISensorController::doIaCmd, "KEY_METER_AREA",
	  "&ISensorController::doIaCmd" },
	{ KEY_EXPOSE_MODE, KEY_EXPOSE_MODE, &ISensorController::doIaCmd, "KEY_EXPOSE_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_MAX_SHUTTER, KEY_MAX_SHUTTER, &ISensorController::doIaCmd, "KEY_MAX_SHUTTER",
	  "&ISensorController::doIaCmd" },
	{ KEY_FIX_SHUTTER, KEY_FIX_SHUTTER, &ISensorController::doIaCmd, "KEY_FIX_SHUTTER",
	  "&ISensorController::doIaCmd" },
	{ KEY_MAX_GAIN, KEY_MAX_GAIN, &ISensorController::doIaCmd, "KEY_MAX_GAIN",
	  "&ISensorController::doIaCmd" },
	{ KEY_FIX_GAIN, KEY_FIX_GAIN, &ISensorController::doIaCmd, "KEY_FIX_GAIN",
	  "&ISensorController::doIaCmd" },
	{ KEY_IRIS_SWITCH, KEY_IRIS_SWITCH, &ISensorController::doIaCmd, "KEY_IRIS_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_IRIS_SPEED, KEY_IRIS_SPEED, &ISensorController::doIaCmd, "KEY_IRIS_SPEED",
	  "&ISensorController::doIaCmd" },
	{ KEY_IRIS_POSITION, KEY_IRIS_POSITION, &ISensorController::doIaCmd, "KEY_IRIS_POSITION",
	  "&ISensorController::doIaCmd" },
	{ KEY_IRIS_SIZE, IA_CMD_IRIS_SIZE, &ISensorController::doIaCmd, "KEY_IRIS_SIZE",
	  "&ISensorController::doIaCmd" },
	{ KEY_IRIS_UP, IA_CMD_IRIS_UP, &ISensorController::doIaCmd_User, "KEY_IRIS_UP",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_IRIS_DOWN, IA_CMD_IRIS_DOWN, &ISensorController::doIaCmd_User, "KEY_IRIS_DOWN",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_WB_MODE, KEY_WB_MODE, &ISensorController::doIaCmd, "KEY_WB_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_R_GAIN, KEY_R_GAIN, &ISensorController::doIaCmd, "KEY_R_GAIN",
	  "&ISensorController::doIaCmd" },
	{ KEY_B_GAIN, KEY_B_GAIN, &ISensorController::doIaCmd, "KEY_B_GAIN",
	  "&ISensorController::doIaCmd" },
	{ KEY_DN_MODE, KEY_DN_MODE, &ISensorController::doIaCmd, "KEY_DN_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_DELAY, KEY_DELAY, &ISensorController::doIaCmd, "KEY_DELAY",
	  "&ISensorController::doIaCmd" },
	{ KEY_IR_SWITCH, KEY_IR_SWITCH, &ISensorController::doIaCmd, "KEY_IR_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_IR_MODE, KEY_IR_MODE, &ISensorController::doIaCmd, "KEY_IR_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_IR_AUTO_STRG_NEAR, KEY_IR_AUTO_STRG_NEAR, &ISensorController::doIaCmd,
	  "KEY_IR_AUTO_STRG_NEAR", "&ISensorController::doIaCmd" },
	{ KEY_IR_MANUAL_STRG_NEAR, KEY_IR_MANUAL_STRG_NEAR, &ISensorController::doIaCmd,
	  "KEY_IR_MANUAL_STRG_NEAR", "&ISensorController::doIaCmd" },
	{ KEY_IR_AUTO_STRG_MEDIUM, KEY_IR_AUTO_STRG_MEDIUM, &ISensorController::doIaCmd,
	  "KEY_IR_AUTO_STRG_MEDIUM", "&ISensorController::doIaCmd" },
	{ KEY_IR_MANUAL_STRG_MEDIUM, KEY_IR_MANUAL_STRG_MEDIUM, &ISensorController::doIaCmd,
	  "KEY_IR_MANUAL_STRG_MEDIUM", "&ISensorController::doIaCmd" },
	{ KEY_IR_AUTO_STRG_FAR, KEY_IR_AUTO_STRG_FAR, &ISensorController::doIaCmd,
	  "KEY_IR_AUTO_STRG_FAR", "&ISensorController::doIaCmd" },
	{ KEY_IR_MANUAL_STRG_FAR, KEY_IR_MANUAL_STRG_FAR, &ISensorController::doIaCmd,
	  "KEY_IR_MANUAL_STRG_FAR", "&ISensorController::doIaCmd" },
	{ KEY_WHITE_SWITCH, IA_CMD_WHITE_SWITCH, &ISensorController::doIaCmd, "KEY_WHITE_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_WHITE_MODE, IA_CMD_WHITE_MODE, &ISensorController::doIaCmd, "KEY_WHITE_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_WHITE_MANUAL_STRG, IA_CMD_WHITE_MANUAL_STRG, &ISensorController::doIaCmd,
	  "KEY_WHITE_MANUAL_STRG", "&ISensorController::doIaCmd" },
	{ KEY_WHITE_MANUAL_STRG_MEDIUM, IA_CMD_WHITE_MANUAL_STRG_MEDIUM,
	  &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG_MEDIUM",
	  "&ISensorController::doIaCmd" },
	{ KEY_WHITE_MANUAL_STRG_FAR, IA_CMD_WHITE_MANUAL_STRG_FAR, &ISensorController::doIaCmd,
	  "KEY_WHITE_MANUAL_STRG_FAR", "&ISensorController::doIaCmd" },
	{ KEY_2D_NR_SWITCH, KEY_2D_NR_SWITCH, &ISensorController::doIaCmd, "KEY_2D_NR_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_2D_NR_MODE, KEY_2D_NR_MODE, &ISensorController::doIaCmd, "KEY_2D_NR_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_2D_NR_STRG_A, KEY_2D_NR_STRG_A, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_A",
	  "&ISensorController::doIaCmd" },
	{ KEY_2D_NR_STRG_M, KEY_2D_NR_STRG_M, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_M",
	  "&ISensorController::doIaCmd" },
	{ KEY_3D_NR_SWITCH, KEY_3D_NR_SWITCH, &ISensorController::doIaCmd, "KEY_3D_NR_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_3D_NR_MODE, KEY_3D_NR_MODE, &ISensorController::doIaCmd, "KEY_3D_NR_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_3D_NR_STRG_A, KEY_3D_NR_STRG_A, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_A",
	  "&ISensorController::doIaCmd" },
	{ KEY_3D_NR_STRG_M, KEY_3D_NR_STRG_M, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_M",
	  "&ISensorController::doIaCmd" },
	{ KEY_WDR_MODE, KEY_WDR_MODE, &ISensorController::doHwdr, "KEY_WDR_MODE",
	  "&ISensorController::doHwdr" },
	{ KEY_WDR_STRG, KEY_WDR_STRG, &ISensorController::doIaCmd, "KEY_WDR_STRG",
	  "&ISensorController::doIaCmd" },
	{ KEY_HLC_SWITCH, KEY_HLC_SWITCH, &ISensorController::doIaCmd, "KEY_HLC_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_HLC_STRG, KEY_HLC_STRG, &ISensorController::doIaCmd, "KEY_HLC_STRG",
	  "&ISensorController::doIaCmd" },
	{ KEY_BLC_SWITCH, KEY_BLC_SWITCH, &ISensorController::doIaCmd, "KEY_BLC_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_BLC_MODE, KEY_BLC_MODE, &ISensorController::doIaCmd, "KEY_BLC_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_BLC_STRG, KEY_BLC_STRG, &ISensorController::doIaCmd, "KEY_BLC_STRG",
	  "&ISensorController::doIaCmd" },
	{ KEY_ANTI_SHAKE_SWITCH, KEY_ANTI_SHAKE_SWITCH, &ISensorController::doDIS,
	  "KEY_ANTI_SHAKE_SWITCH", "&ISensorController::doDIS" },
	{ KEY_ANTI_SHAKE_STRG, KEY_ANTI_SHAKE_STRG, &ISensorController::doIaCmd,
	  "KEY_ANTI_SHAKE_STRG", "&ISensorController::doIaCmd" },
	{ KEY_DEFLG_SWITCH, KEY_DEFLG_SWITCH, &ISensorController::doIaCmd, "KEY_DEFLG_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ KEY_DEFLG_STRG, KEY_DEFLG_STRG, &ISensorController::doIaCmd, "KEY_DEFLG_STRG",
	  "&ISensorController::doIaCmd" },
	{ KEY_IN_OUT_SIDE, KEY_IN_OUT_SIDE, &ISensorController::doIaCmd, "KEY_IN_OUT_SIDE",
	  "&ISensorController::doIaCmd" },
	{ KEY_MIRROR, KEY_MIRROR, &ISensorController::doMirror, "KEY_MIRROR",
	  "&ISensorController::doMirror" },
	{ KEY_BEAWAY, KEY_BEAWAY, &ISensorController::doBeaway, "KEY_BEAWAY",
	  "&ISensorController::doBeaway" },
	{ KEY_DTN_THR, KEY_DTN_THR, &ISensorController::doDNThr, "KEY_DTN_THR",
	  "&ISensorController::doDNThr" },
	{ KEY_NTD_THR, KEY_NTD_THR, &ISensorController::doDNThr, "KEY_NTD_THR",
	  "&ISensorController::doDNThr" },
	{ KEY_DN_SENSITIVITY, KEY_DN_SENSITIVITY, &ISensorController::doDNThr, "KEY_DN_SENSITIVITY",
	  "&ISensorController::doDNThr" },
	{ KEY_DTN_H, KEY_DTN_H, &ISensorController::doDNTime, "KEY_DTN_H",
	  "&ISensorController::doDNTime" },
	{ KEY_DTN_M, KEY_DTN_M, &ISensorController::doDNTime, "KEY_DTN_M",
	  "&ISensorController::doDNTime" },
	{ KEY_NTD_H, KEY_NTD_H, &ISensorController::doDNTime, "KEY_NTD_H",
	  "&ISensorController::doDNTime" },
	{ KEY_NTD_M, KEY_NTD_M, &ISensorController::doDNTime, "KEY_NTD_M",
	  "&ISensorController::doDNTime" },
	{ KEY_AUTO_FOCUS_MODE, KEY_AUTO_FOCUS_MODE, &ISensorController::doIaCmd,
	  "KEY_AUTO_FOCUS_MODE", "&ISensorController::doIaCmd" },
	{ KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_AUTO_FOCUS_NEAR_LIMIT, &ISensorController::doIaCmd,
	  "KEY_AUTO_FOCUS_NEAR_LIMIT", "&ISensorController::doIaCmd" },
	{ KEY_AUTO_FOCUS_SENSITIVITY, KEY_AUTO_FOCUS_SENSITIVITY, &ISensorController::doIaCmd,
	  "KEY_AUTO_FOCUS_SENSITIVITY", "&ISensorController::doIaCmd" },
	{ KEY_AUTO_FOCUS_ONCE, KEY_AUTO_FOCUS_ONCE, &ISensorController::doIaCmd_User,
	  "KEY_AUTO_FOCUS_ONCE", "&ISensorController::doIaCmd_User" },
	{ KEY_LENS_RESET, KEY_LENS_RESET, &ISensorController::doIaCmd_User, "KEY_LENS_RESET",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_ZOOM_OUT, KEY_ZOOM_OUT, &ISensorController::doIaCmd_User, "KEY_ZOOM_OUT",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_ZOOM_IN, KEY_ZOOM_IN, &ISensorController::doIaCmd_User, "KEY_ZOOM_IN",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_FOCUS_NEAR, KEY_FOCUS_NEAR, &ISensorController::doIaCmd_User, "KEY_FOCUS_NEAR",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_FOCUS_FAR, KEY_FOCUS_FAR, &ISensorController::doIaCmd_User, "KEY_FOCUS_FAR",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_DIGITAL_ZOOM, KEY_DIGITAL_ZOOM, &ISensorController::doIaCmd, "KEY_DIGITAL_ZOOM",
	  "&ISensorController::doIaCmd" },
	{ KEY_MZOOM_SPEED, KEY_MZOOM_SPEED, &ISensorController::doIaCmd, "KEY_MZOOM_SPEED",
	  "&ISensorController::doIaCmd" },
	{ KEY_SCHEME_MODE, 0, nullptr, "KEY_SCHEME_MODE", "NULL" },
	{ KEY_SCHEME_START_HOUR, 0, nullptr, "KEY_SCHEME_START_HOUR", "NULL" },
	{ KEY_SCHEME_START_MIN, 0, nullptr, "KEY_SCHEME_START_MIN", "NULL" },
	{ KEY_SCHEME_END_HOUR, 0, nullptr, "KEY_SCHEME_END_HOUR", "NULL" },
	{ KEY_SCHEME_END_MIN, 0, nullptr, "KEY_SCHEME_END_MIN", "NULL" },
	{ KEY_EMPTY1, 0, nullptr, "KEY_EMPTY1", "NULL" },
	{ KEY_EMPTY2, 0, nullptr, "KEY_EMPTY2", "NULL" },
	{ KEY_MF_POSITION, KEY_MF_POSITION, &ISensorController::doIaCmd, "KEY_MF_POSITION",
	  "&ISensorController::doIaCmd" },
	{ KEY_MZ_POSITION, KEY_MZ_POSITION, &ISensorController::doIaCmd, "KEY_MZ_POSITION",
	  "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_DIRECTION, KEY_CAP_OFF_ADJ_DIRECTION, &ISensorController::doImageAdjust,
	  "KEY_CAP_OFF_ADJ_DIRECTION", "&ISensorController::doImageAdjust" },
	{ KEY_CAP_OFF_ADJ_STEP, KEY_CAP_OFF_ADJ_STEP, &ISensorController::doIaCmd,
	  "KEY_CAP_OFF_ADJ_STEP", "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_H_MIN, KEY_CAP_OFF_ADJ_H_MIN, &ISensorController::doIaCmd,
	  "KEY_CAP_OFF_ADJ_H_MIN", "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_H_MAX, KEY_CAP_OFF_ADJ_H_MAX, &ISensorController::doIaCmd,
	  "KEY_CAP_OFF_ADJ_H_MAX", "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_H_CUR, &ISensorController::doImageAdjust,
	  "KEY_CAP_OFF_ADJ_H_CUR", "&ISensorController::doImageAdjust" },
	{ KEY_CAP_OFF_ADJ_V_MIN, KEY_CAP_OFF_ADJ_V_MIN, &ISensorController::doIaCmd,
	  "KEY_CAP_OFF_ADJ_V_MIN", "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_V_MAX, KEY_CAP_OFF_ADJ_V_MAX, &ISensorController::doIaCmd,
	  "KEY_CAP_OFF_ADJ_V_MAX", "&ISensorController::doIaCmd" },
	{ KEY_CAP_OFF_ADJ_V_CUR, KEY_CAP_OFF_ADJ_V_CUR, &ISensorController::doImageAdjust,
	  "KEY_CAP_OFF_ADJ_V_CUR", "&ISensorController::doImageAdjust" },
	{ KEY_SENSOR_FPS, IA_CMD_SENSOR_FPS, &ISensorController::doIaCmd_User, "KEY_SENSOR_FPS",
	  "&ISensorController::doIaCmd_User" },
	{ KEY_FREEZE, KEY_FREEZE, &ISensorController::doIaCmd, "KEY_FREEZE",
	  "&ISensorController::doIaCmd" },
	{ KEY_GAMMA, KEY_GAMMA, &ISensorController::doIaCmd, "KEY_GAMMA",
	  "&ISensorController::doIaCmd" },
	{ KEY_DN_AF_MODE, KEY_DN_AF_MODE, &ISensorController::doIaCmd, "KEY_DN_AF_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_NONE_COLOR_MODE, KEY_NONE_COLOR_MODE, &ISensorController::doIaCmd,
	  "KEY_NONE_COLOR_MODE", "&ISensorController::doIaCmd" },
	{ KEY_DVE_MODE, KEY_DVE_MODE, &ISensorController::doIaCmd, "KEY_DVE_MODE",
	  "&ISensorController::doIaCmd" },
	{ KEY_AUTO_TIME, KEY_AUTO_TIME, &ISensorController::doIaCmd, "KEY_AUTO_TIME",
	  "&ISensorController::doIaCmd" },
	{ KEY_AUTO_TEMPR, KEY_AUTO_TEMPR, &ISensorController::doIaCmd, "KEY_AUTO_TEMPR",
	  "&ISensorController::doIaCmd" },
	{ KEY_CONTROL_FFC_MODE, KEY_CONTROL_FFC_MODE, &ISensorController::doIaCmd,
	  "KEY_CONTROL_FFC_MODE", "&ISensorController::doIaCmd" },
	{ KEY_IMAGES_ADJUST, KEY_IMAGES_ADJUST, &ISensorController::doIaCmd, "KEY_IMAGES_ADJUST",
	  "&ISensorController::doIaCmd" },
	{ KEY_IMAGES_REGULATE, KEY_IMAGES_REGULATE, &ISensorController::doIaCmd,
	  "KEY_IMAGES_REGULATE", "&ISensorController::doIaCmd" },
	{ KEY_FOCUS_SPEED_LEVEL, KEY_FOCUS_SPEED_LEVEL, &ISensorController::doIaCmd,
	  "KEY_FOCUS_SPEED_LEVEL", "&ISensorController::doIaCmd" },
	{ KEY_DVE_TYPE, KEY_DVE_TYPE, &ISensorController::doIaCmd, "KEY_DVE_TYPE",
	  "&ISensorController::doIaCmd" },
	{ KEY_SHUTTER_ADJUST, KEY_SHUTTER_ADJUST, &ISensorController::doIaCmd, "KEY_SHUTTER_ADJUST",
	  "&ISensorController::doIaCmd" },
	{ KEY_BACKGROUND_ADJUST, KEY_BACKGROUND_ADJUST, &ISensorController::doIaCmd_User,
	  "KEY_BACKGROUND_ADJUST", "&ISensorController::doIaCmd_User" },
	{ KEY_TEMPERATURE_STRIP_SWITCH, KEY_TEMPERATURE_STRIP_SWITCH, &ISensorController::doIaCmd,
	  "KEY_TEMPERATURE_STRIP_SWITCH", "&ISensorController::doIaCmd" },
	{ IA_CMD_UI_SHUTTER_RESET, IA_CMD_UI_SHUTTER_RESET, &ISensorController::doIaCmd_User,
	  "IA_CMD_UI_SHUTTER_RESET", "&ISensorController::doIaCmd_User" },
	{ KEY_PANO_STITCH_DIST, KEY_PANO_STITCH_DIST, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_STITCH_DIST", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_SAVE, KEY_PANO_SAVE, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_SAVE",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_RESET, KEY_PANO_RESET, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_RESET",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_PREVIEW, KEY_PANO_PREVIEW, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_PREVIEW", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ADJUST_EN, KEY_PANO_ADJUST_EN, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ADJUST_EN", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ID, KEY_PANO_ID, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ID",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ADJUST_EN_1, KEY_PANO_ADJUST_EN_1, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ADJUST_EN_1", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_YAW_1, KEY_PANO_YAW_1, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_PITCH_1, KEY_PANO_PITCH_1, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_PITCH_1", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ROLL_1, KEY_PANO_ROLL_1, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ROLL_1", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETX_1, KEY_PANO_OFFSETX_1, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETX_1", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETY_1, KEY_PANO_OFFSETY_1, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETY_1", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ADJUST_EN_2, KEY_PANO_ADJUST_EN_2, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ADJUST_EN_2", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_YAW_2, KEY_PANO_YAW_2, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_PITCH_2, KEY_PANO_PITCH_2, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_PITCH_2", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ROLL_2, KEY_PANO_ROLL_2, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ROLL_2", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETX_2, KEY_PANO_OFFSETX_2, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETX_2", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETY_2, KEY_PANO_OFFSETY_2, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETY_2", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ADJUST_EN_3, KEY_PANO_ADJUST_EN_3, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ADJUST_EN_3", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_YAW_3, KEY_PANO_YAW_3, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_PITCH_3, KEY_PANO_PITCH_3, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_PITCH_3", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ROLL_3, KEY_PANO_ROLL_3, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ROLL_3", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETX_3, KEY_PANO_OFFSETX_3, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETX_3", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETY_3, KEY_PANO_OFFSETY_3, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETY_3", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ADJUST_EN_4, KEY_PANO_ADJUST_EN_4, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ADJUST_EN_4", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_YAW_4, KEY_PANO_YAW_4, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_PITCH_4, KEY_PANO_PITCH_4, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_PITCH_4", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_ROLL_4, KEY_PANO_ROLL_4, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_ROLL_4", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETX_4, KEY_PANO_OFFSETX_4, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETX_4", "&ISensorController::doIaCmd_PanoTuning" },
	{ KEY_PANO_OFFSETY_4, KEY_PANO_OFFSETY_4, &ISensorController::doIaCmd_PanoTuning,
	  "KEY_PANO_OFFSETY_4", "&ISensorController::doIaCmd_PanoTuning" },
};

namespace {

// Compares two C strings at compile time, which std::strcmp cannot be relied on to do inside a
// static_assert. Both pointers must be non-null and their text must end in a zero byte.
constexpr bool sameText(const char *a, const char *b)
{
	// Testing only a for its end is enough. If b ends first, its zero byte differs from the
	// character in a and the second test stops the loop, so neither pointer runs past its
	// terminator.
	while (*a != '\0' && *a == *b) {
		++a;
		++b;
	}
	// The loop stops at the first difference or at the end of a, so this last comparison decides.
	// KEY_DVE_MODE against KEY_DVE_TYPE stops at M and T and gives false. KEY_WHITE_MANUAL_STRG
	// against KEY_WHITE_MANUAL_STRG_FAR stops at the zero byte and an underscore, so a mere prefix
	// is not a match. Equal texts stop with both at the zero byte and give true.
	return *a == *b;
}

/// True when the row of \a key is the row stored under \a name.
constexpr bool tiedToItsRow(u32 key, const char *name)
{
	// The first row with this key settles the answer, whatever its name. If two names shared one
	// number, the name of the later row would be compared with the earlier row and fail, so the
	// check also catches a number used twice among the listed keys.
	for (const keycmd &row : kKeyCmdTable)
		if (row.key == key)
			return sameText(row.key_name, name);
	// A key without a row counts as a failure, so adding a key to the list without adding its row
	// stops the build.
	return false;
}

// Every named key has its row in the map, under its own name.
#define SNS_KEY_TIED(name, key)                                                                    \
	static_assert(tiedToItsRow(name, #name), #name " is not the key of its map row");
// Expands to one static_assert per listed key and costs nothing at run time. For KEY_GAMMA it asks
// whether the row holding that number is stored under the text "KEY_GAMMA". The check runs from
// the list to the table only: a row whose key is not in the list passes unnoticed, and the command
// number and handler of a row are not compared with anything.
SENSOR_KEY_LIST(SNS_KEY_TIED)
#undef SNS_KEY_TIED

/// The first 32-bit value at \a val, whatever record it starts.
int firstValue(const void *val)
{
	// Starting from 0 gives a null val a defined result. A log line therefore shows 0 both for a
	// null pointer and for a stored zero.
	int value = 0;
	// Copying the bytes avoids reading through a cast pointer, so val needs no particular
	// alignment or type. It must still point to at least sizeof(int) readable bytes, and for a
	// larger record only its leading bytes are seen.
	if (val)
		std::memcpy(&value, val, sizeof(value));
	return value;
}

/// The largest record an IA command fills or reads (the range record), in 32-bit fields; the
/// command list, the 50-byte version text and the day/night and test records fit in it.
using IaRecord = std::array<u32, sizeof(ia_dynamic_params_attr_st) / sizeof(u32)>;
static_assert(sizeof(IaRecord) >= sizeof(ia_dynamic_params_cmds_st) && sizeof(IaRecord) >= 50);

} // namespace

// Looks up key, copies its row into row and returns the row's index, or returns -1 and leaves row
// as the caller passed it. The caller must test the result before using row. The count
// m_nKeyCmdNum bounds the search for whichever map is given, so a map other than the controller's
// own must have at least that many rows.
int ISensorController::findFromKeyCmdMap(const keycmd *map, u32 key, keycmd &row)
{
	// The map init built has one row per key; any other map is searched.
	const int known = map == m_pKeyCmdMap.get() ? m_mapPositions.find(key) : -1;
	// The stored position is treated as a hint and proved before use. The sign is tested first
	// because -1 means no position, then the bound, and only then is the row read, so the index is
	// in range by the time map[known] is evaluated. Comparing the key means that a position which
	// no longer fits the map leads to the full search below instead of returning another key's
	// row.
	if (known >= 0 && static_cast<u32>(known) < m_nKeyCmdNum && map[known].key == key) {
		// The row is copied out, so the caller can change its fields without altering the map.
		row = map[known];
		return known;
	}
	// Reached for a foreign map and also when the hint was missing or did not fit. The scan runs
	// in row order and stops at the first match, so with duplicate keys the lowest index wins.
	// With a count of 0 the map is not read at all.
	for (u32 i = 0; i < m_nKeyCmdNum; ++i) {
		if (map[i].key == key) {
			row = map[i];
			return static_cast<int>(i);
		}
	}
	// Logged only after both the hint and the full scan have failed, so a key found by the slower
	// path leaves no trace here.
	SNS_DBG_LINE("cand not find key-cmd while key=%d\n", key);
	// No row has a negative index, so -1 cannot be mistaken for a match, whereas 0 is a valid
	// result that names the first row.
	return -1;
}

int ISensorController::doIaCmd(u32 cmd, u32 dir, void *val)
{
	SNS_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)==============="
		"begin\n",
		cmd, dir, firstValue(val), m_nCameraID);
	if (lensLocked(cmd))
		return 0;

	int ret = ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(cmd), static_cast<int>(dir),
			       val);
	SNS_DBG("====================== cmd:%d dir:%d val:%d =====================end\n", cmd, dir,
		firstValue(val));
	return ret;
}

int ISensorController::callWithValue(SensorHandler handler, u32 cmd, u32 dir, u32 &value)
{
	IaRecord record{};
	record[0] = value;
	const int ret = (this->*handler)(cmd, dir, record.data());
	value = record[0];
	return ret;
}

// Adds a state test in front of doIaCmd for the rows bound to it, such as the iris, zoom and focus
// steps, KEY_LENS_RESET and KEY_SENSOR_FPS. Rows bound to doIaCmd itself skip this test, so the
// handler chosen in the table decides whether a command can be dropped for these states.
int ISensorController::doIaCmd_User(u32 cmd, u32 dir, void *val)
{
	// The four flags are joined into one mask and tested in a single call. The test comes before
	// doIaCmd, so a command refused here writes no begin line and never reaches the lens lock.
	if (testFlag(initializing_flag | resetting_flag | restoring_flag | switching_flag)) {
		// The text is the same for every command that arrives here, KEY_ZOOM_IN and KEY_SENSOR_FPS
		// included, and it does not carry the command number.
		SNS_DBG("ignored auto focus once !!!\n");
		// Gives the same 0 as the lens lock in doIaCmd. The command is discarded and not queued,
		// so nothing replays it once the flags are cleared.
		return 0;
	}
	// The arguments go on unchanged and the result comes back as it is. Passing the flag test is
	// not enough for a lens command: KEY_LENS_RESET and KEY_AUTO_FOCUS_ONCE can come this way and
	// are still subject to the zoom and focus lock in doIaCmd.
	return doIaCmd(cmd, dir, val);
}
