// The key-command map, its lookup and the two generic handlers.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/KeyCmdMap.h"

#include <cstring>

#include "diag/SensorTrace.h"
#include "platform/ia.h"

const keycmd kKeyCmdTable[kKeyCmdRows] = {
	{ 34, 34, &ISensorController::doIaCmd, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd" },
	{ 2337, 2337, &ISensorController::doIaCmd, "KEY_SATURATION",
	  "&ISensorController::doIaCmd" },
	{ 2353, 2353, &ISensorController::doIaCmd, "KEY_CONTRAST", "&ISensorController::doIaCmd" },
	{ 2321, 2321, &ISensorController::doIaCmd, "KEY_SHARPNESS", "&ISensorController::doIaCmd" },
	{ 96, 96, &ISensorController::doIaCmd, "KEY_METER_AREA", "&ISensorController::doIaCmd" },
	{ 16, 16, &ISensorController::doIaCmd, "KEY_EXPOSE_MODE", "&ISensorController::doIaCmd" },
	{ 49, 49, &ISensorController::doIaCmd, "KEY_MAX_SHUTTER", "&ISensorController::doIaCmd" },
	{ 50, 50, &ISensorController::doIaCmd, "KEY_FIX_SHUTTER", "&ISensorController::doIaCmd" },
	{ 65, 65, &ISensorController::doIaCmd, "KEY_MAX_GAIN", "&ISensorController::doIaCmd" },
	{ 66, 66, &ISensorController::doIaCmd, "KEY_FIX_GAIN", "&ISensorController::doIaCmd" },
	{ 80, 80, &ISensorController::doIaCmd, "KEY_IRIS_SWITCH", "&ISensorController::doIaCmd" },
	{ 81, 81, &ISensorController::doIaCmd, "KEY_IRIS_SPEED", "&ISensorController::doIaCmd" },
	{ 82, 82, &ISensorController::doIaCmd, "KEY_IRIS_POSITION", "&ISensorController::doIaCmd" },
	{ 83, 85, &ISensorController::doIaCmd, "KEY_IRIS_SIZE", "&ISensorController::doIaCmd" },
	{ 17, 83, &ISensorController::doIaCmd_User, "KEY_IRIS_UP",
	  "&ISensorController::doIaCmd_User" },
	{ 18, 84, &ISensorController::doIaCmd_User, "KEY_IRIS_DOWN",
	  "&ISensorController::doIaCmd_User" },
	{ 768, 768, &ISensorController::doIaCmd, "KEY_WB_MODE", "&ISensorController::doIaCmd" },
	{ 770, 770, &ISensorController::doIaCmd, "KEY_R_GAIN", "&ISensorController::doIaCmd" },
	{ 771, 771, &ISensorController::doIaCmd, "KEY_B_GAIN", "&ISensorController::doIaCmd" },
	{ 144, 144, &ISensorController::doIaCmd, "KEY_DN_MODE", "&ISensorController::doIaCmd" },
	{ 147, 147, &ISensorController::doIaCmd, "KEY_DELAY", "&ISensorController::doIaCmd" },
	{ 160, 160, &ISensorController::doIaCmd, "KEY_IR_SWITCH", "&ISensorController::doIaCmd" },
	{ 161, 161, &ISensorController::doIaCmd, "KEY_IR_MODE", "&ISensorController::doIaCmd" },
	{ 162, 162, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_NEAR",
	  "&ISensorController::doIaCmd" },
	{ 163, 163, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_NEAR",
	  "&ISensorController::doIaCmd" },
	{ 164, 164, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_MEDIUM",
	  "&ISensorController::doIaCmd" },
	{ 165, 165, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_MEDIUM",
	  "&ISensorController::doIaCmd" },
	{ 166, 166, &ISensorController::doIaCmd, "KEY_IR_AUTO_STRG_FAR",
	  "&ISensorController::doIaCmd" },
	{ 167, 167, &ISensorController::doIaCmd, "KEY_IR_MANUAL_STRG_FAR",
	  "&ISensorController::doIaCmd" },
	{ 170, 168, &ISensorController::doIaCmd, "KEY_WHITE_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ 171, 169, &ISensorController::doIaCmd, "KEY_WHITE_MODE", "&ISensorController::doIaCmd" },
	{ 172, 170, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG",
	  "&ISensorController::doIaCmd" },
	{ 173, 171, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG_MEDIUM",
	  "&ISensorController::doIaCmd" },
	{ 174, 172, &ISensorController::doIaCmd, "KEY_WHITE_MANUAL_STRG_FAR",
	  "&ISensorController::doIaCmd" },
	{ 2304, 2304, &ISensorController::doIaCmd, "KEY_2D_NR_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ 2305, 2305, &ISensorController::doIaCmd, "KEY_2D_NR_MODE",
	  "&ISensorController::doIaCmd" },
	{ 2306, 2306, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_A",
	  "&ISensorController::doIaCmd" },
	{ 2307, 2307, &ISensorController::doIaCmd, "KEY_2D_NR_STRG_M",
	  "&ISensorController::doIaCmd" },
	{ 2308, 2308, &ISensorController::doIaCmd, "KEY_3D_NR_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ 2309, 2309, &ISensorController::doIaCmd, "KEY_3D_NR_MODE",
	  "&ISensorController::doIaCmd" },
	{ 2312, 2312, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_A",
	  "&ISensorController::doIaCmd" },
	{ 2313, 2313, &ISensorController::doIaCmd, "KEY_3D_NR_STRG_M",
	  "&ISensorController::doIaCmd" },
	{ 2368, 2368, &ISensorController::doHwdr, "KEY_WDR_MODE", "&ISensorController::doHwdr" },
	{ 2369, 2369, &ISensorController::doIaCmd, "KEY_WDR_STRG", "&ISensorController::doIaCmd" },
	{ 112, 112, &ISensorController::doIaCmd, "KEY_HLC_SWITCH", "&ISensorController::doIaCmd" },
	{ 113, 113, &ISensorController::doIaCmd, "KEY_HLC_STRG", "&ISensorController::doIaCmd" },
	{ 128, 128, &ISensorController::doIaCmd, "KEY_BLC_SWITCH", "&ISensorController::doIaCmd" },
	{ 129, 129, &ISensorController::doIaCmd, "KEY_BLC_MODE", "&ISensorController::doIaCmd" },
	{ 130, 130, &ISensorController::doIaCmd, "KEY_BLC_STRG", "&ISensorController::doIaCmd" },
	{ 2416, 2416, &ISensorController::doDIS, "KEY_ANTI_SHAKE_SWITCH",
	  "&ISensorController::doDIS" },
	{ 2417, 2417, &ISensorController::doIaCmd, "KEY_ANTI_SHAKE_STRG",
	  "&ISensorController::doIaCmd" },
	{ 2400, 2400, &ISensorController::doIaCmd, "KEY_DEFLG_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ 2401, 2401, &ISensorController::doIaCmd, "KEY_DEFLG_STRG",
	  "&ISensorController::doIaCmd" },
	{ 176, 176, &ISensorController::doIaCmd, "KEY_IN_OUT_SIDE", "&ISensorController::doIaCmd" },
	{ 2384, 2384, &ISensorController::doMirror, "KEY_MIRROR", "&ISensorController::doMirror" },
	{ 2385, 2385, &ISensorController::doBeaway, "KEY_BEAWAY", "&ISensorController::doBeaway" },
	{ 145, 145, &ISensorController::doDNThr, "KEY_DTN_THR", "&ISensorController::doDNThr" },
	{ 146, 146, &ISensorController::doDNThr, "KEY_NTD_THR", "&ISensorController::doDNThr" },
	{ 154, 154, &ISensorController::doDNThr, "KEY_DN_SENSITIVITY",
	  "&ISensorController::doDNThr" },
	{ 149, 149, &ISensorController::doDNTime, "KEY_DTN_H", "&ISensorController::doDNTime" },
	{ 150, 150, &ISensorController::doDNTime, "KEY_DTN_M", "&ISensorController::doDNTime" },
	{ 151, 151, &ISensorController::doDNTime, "KEY_NTD_H", "&ISensorController::doDNTime" },
	{ 152, 152, &ISensorController::doDNTime, "KEY_NTD_M", "&ISensorController::doDNTime" },
	{ 1536, 1536, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_MODE",
	  "&ISensorController::doIaCmd" },
	{ 1537, 1537, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_NEAR_LIMIT",
	  "&ISensorController::doIaCmd" },
	{ 1538, 1538, &ISensorController::doIaCmd, "KEY_AUTO_FOCUS_SENSITIVITY",
	  "&ISensorController::doIaCmd" },
	{ 1539, 1539, &ISensorController::doIaCmd_User, "KEY_AUTO_FOCUS_ONCE",
	  "&ISensorController::doIaCmd_User" },
	{ 1616, 1616, &ISensorController::doIaCmd_User, "KEY_LENS_RESET",
	  "&ISensorController::doIaCmd_User" },
	{ 1570, 1570, &ISensorController::doIaCmd_User, "KEY_ZOOM_OUT",
	  "&ISensorController::doIaCmd_User" },
	{ 1569, 1569, &ISensorController::doIaCmd_User, "KEY_ZOOM_IN",
	  "&ISensorController::doIaCmd_User" },
	{ 1553, 1553, &ISensorController::doIaCmd_User, "KEY_FOCUS_NEAR",
	  "&ISensorController::doIaCmd_User" },
	{ 1554, 1554, &ISensorController::doIaCmd_User, "KEY_FOCUS_FAR",
	  "&ISensorController::doIaCmd_User" },
	{ 1584, 1584, &ISensorController::doIaCmd, "KEY_DIGITAL_ZOOM",
	  "&ISensorController::doIaCmd" },
	{ 1571, 1571, &ISensorController::doIaCmd, "KEY_MZOOM_SPEED",
	  "&ISensorController::doIaCmd" },
	{ 8000, 0, nullptr, "KEY_SCHEME_MODE", "NULL" },
	{ 8001, 0, nullptr, "KEY_SCHEME_START_HOUR", "NULL" },
	{ 8002, 0, nullptr, "KEY_SCHEME_START_MIN", "NULL" },
	{ 8003, 0, nullptr, "KEY_SCHEME_END_HOUR", "NULL" },
	{ 8004, 0, nullptr, "KEY_SCHEME_END_MIN", "NULL" },
	{ 10, 0, nullptr, "KEY_EMPTY1", "NULL" },
	{ 11, 0, nullptr, "KEY_EMPTY2", "NULL" },
	{ 1552, 1552, &ISensorController::doIaCmd, "KEY_MF_POSITION",
	  "&ISensorController::doIaCmd" },
	{ 1568, 1568, &ISensorController::doIaCmd, "KEY_MZ_POSITION",
	  "&ISensorController::doIaCmd" },
	{ 2432, 2432, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_DIRECTION",
	  "&ISensorController::doImageAdjust" },
	{ 2433, 2433, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_STEP",
	  "&ISensorController::doIaCmd" },
	{ 2434, 2434, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_H_MIN",
	  "&ISensorController::doIaCmd" },
	{ 2435, 2435, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_H_MAX",
	  "&ISensorController::doIaCmd" },
	{ 2436, 2436, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_H_CUR",
	  "&ISensorController::doImageAdjust" },
	{ 2437, 2437, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_V_MIN",
	  "&ISensorController::doIaCmd" },
	{ 2438, 2438, &ISensorController::doIaCmd, "KEY_CAP_OFF_ADJ_V_MAX",
	  "&ISensorController::doIaCmd" },
	{ 2439, 2439, &ISensorController::doImageAdjust, "KEY_CAP_OFF_ADJ_V_CUR",
	  "&ISensorController::doImageAdjust" },
	{ 2497, 2464, &ISensorController::doIaCmd_User, "KEY_SENSOR_FPS",
	  "&ISensorController::doIaCmd_User" },
	{ 2512, 2512, &ISensorController::doIaCmd, "KEY_FREEZE", "&ISensorController::doIaCmd" },
	{ 2528, 2528, &ISensorController::doIaCmd, "KEY_GAMMA", "&ISensorController::doIaCmd" },
	{ 2560, 2560, &ISensorController::doIaCmd, "KEY_DN_AF_MODE",
	  "&ISensorController::doIaCmd" },
	{ 8201, 8201, &ISensorController::doIaCmd, "KEY_NONE_COLOR_MODE",
	  "&ISensorController::doIaCmd" },
	{ 8202, 8202, &ISensorController::doIaCmd, "KEY_DVE_MODE", "&ISensorController::doIaCmd" },
	{ 8203, 8203, &ISensorController::doIaCmd, "KEY_AUTO_TIME", "&ISensorController::doIaCmd" },
	{ 8209, 8209, &ISensorController::doIaCmd, "KEY_AUTO_TEMPR",
	  "&ISensorController::doIaCmd" },
	{ 8204, 8204, &ISensorController::doIaCmd, "KEY_CONTROL_FFC_MODE",
	  "&ISensorController::doIaCmd" },
	{ 8205, 8205, &ISensorController::doIaCmd, "KEY_IMAGES_ADJUST",
	  "&ISensorController::doIaCmd" },
	{ 8206, 8206, &ISensorController::doIaCmd, "KEY_IMAGES_REGULATE",
	  "&ISensorController::doIaCmd" },
	{ 8207, 8207, &ISensorController::doIaCmd, "KEY_FOCUS_SPEED_LEVEL",
	  "&ISensorController::doIaCmd" },
	{ 8208, 8208, &ISensorController::doIaCmd, "KEY_DVE_TYPE", "&ISensorController::doIaCmd" },
	{ 8211, 8211, &ISensorController::doIaCmd, "KEY_SHUTTER_ADJUST",
	  "&ISensorController::doIaCmd" },
	{ 8212, 8212, &ISensorController::doIaCmd_User, "KEY_BACKGROUND_ADJUST",
	  "&ISensorController::doIaCmd_User" },
	{ 8217, 8217, &ISensorController::doIaCmd, "KEY_TEMPERATURE_STRIP_SWITCH",
	  "&ISensorController::doIaCmd" },
	{ 8231, 8231, &ISensorController::doIaCmd_User, "IA_CMD_UI_SHUTTER_RESET",
	  "&ISensorController::doIaCmd_User" },
	{ 9000, 9000, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_STITCH_DIST",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9001, 9001, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_SAVE",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9002, 9002, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_RESET",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9003, 9003, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PREVIEW",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9004, 9004, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9005, 9005, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ID",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9101, 9101, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9102, 9102, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9103, 9103, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9104, 9104, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9105, 9105, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9106, 9106, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_1",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9201, 9201, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9202, 9202, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9203, 9203, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9204, 9204, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9205, 9205, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9206, 9206, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_2",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9301, 9301, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9302, 9302, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9303, 9303, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9304, 9304, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9305, 9305, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9306, 9306, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_3",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9401, 9401, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ADJUST_EN_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9402, 9402, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_YAW_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9403, 9403, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_PITCH_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9404, 9404, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_ROLL_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9405, 9405, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETX_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
	{ 9406, 9406, &ISensorController::doIaCmd_PanoTuning, "KEY_PANO_OFFSETY_4",
	  "&ISensorController::doIaCmd_PanoTuning" },
};

namespace {

/// The first 32-bit value at \a val, whatever record it starts.
int firstValue(const void *val)
{
	int value = 0;
	if (val)
		std::memcpy(&value, val, sizeof(value));
	return value;
}

bool isLensCommand(u32 cmd)
{
	return cmd >= 1536 && cmd <= 1616;
}

} // namespace

int ISensorController::findFromKeyCmdMap(const keycmd *map, u32 key, keycmd &row)
{
	for (u32 i = 0; i < m_nKeyCmdNum; ++i) {
		if (map[i].key == key) {
			row = map[i];
			return static_cast<int>(i);
		}
	}
	SNS_DBG_LINE("cand not find key-cmd while key=%d\n", key);
	return -1;
}

int ISensorController::doIaCmd(u32 cmd, u32 dir, void *val)
{
	SNS_DBG("====================== cmd:%d dir:%d val:%d ======m_nCameraID=(%d)==============="
		"begin\n",
		cmd, dir, firstValue(val), m_nCameraID);
	if (zoomFocusLocked() && isLensCommand(cmd))
		return 0;

	int ret = ia_ioctrl_v2(m_nCameraID - 1, static_cast<ia_cmd_e>(cmd), static_cast<int>(dir),
			       val);
	SNS_DBG("====================== cmd:%d dir:%d val:%d =====================end\n", cmd, dir,
		firstValue(val));
	return ret;
}

int ISensorController::doIaCmd_User(u32 cmd, u32 dir, void *val)
{
	if (testFlag(initializing_flag | resetting_flag | restoring_flag | switching_flag)) {
		SNS_DBG("ignored auto focus once !!!\n");
		return 0;
	}
	return doIaCmd(cmd, dir, val);
}
