// Handlers of the keys that need more than one IA command, and the
// notifications to the video-stream module.
#include "controller/ISensorController.h"

#include <cstddef>

#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "platform/VideoStreamModule.h"
#include "platform/ia.h"

namespace {

struct dn_thr_st {
	u32 d2n_thr;
	u32 n2d_thr;
	u32 dn_sensitivity;
};
static_assert(sizeof(dn_thr_st) == 12);

struct dn_time_st {
	u32 d2n_hour;
	u32 d2n_min;
	u32 n2d_hour;
	u32 n2d_min;
};
static_assert(sizeof(dn_time_st) == 16);

u32 valueAt(const void *p_pVal)
{
	return *static_cast<const u32 *>(p_pVal);
}

/// Mirror value that reaches the sensor: with beaway on, 1 and 2 are
/// exchanged; other values pass unchanged.
u32 effectiveMirror(u32 nMirror, u32 nBeaway)
{
	if (nBeaway == 0)
		return nMirror;
	if (nMirror == 1)
		return 2;
	if (nMirror == 2)
		return 1;
	return nMirror;
}

} // namespace

/// A key the scheme does not hold leaves its field.
void ISensorController::fillRecord(int scheme, std::span<const RecordField> fields, u32 ownKey,
				   const void *p_pVal)
{
	for (const RecordField &f : fields) {
		if (f.key == ownKey)
			*f.field = valueAt(p_pVal);
		else
			getKeyValFromCache(static_cast<u32>(scheme), f.key, *f.field);
	}
}

int ISensorController::notifyToVideo(int code, int value)
{
	if (m_pVideoStreamModule == nullptr)
		return 0;
	// A double-sensor thermal device's notifications always carry channel 1.
	const int channel
		= m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE
		? 1
		: m_nCameraID;
	return m_pVideoStreamModule->notifySensorParam(channel, code, value);
}

bool ISensorController::getDNState(int &state)
{
	return doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &state) == SNS_SUCCESS;
}

int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	if (!m_bShowWDRFalg) {
		*static_cast<u32 *>(p_pVal) = 0;
		return 0;
	}
	notifyToVideo(WDR_SWITCH_NOTICE, 0);
	const int r = notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
	SNS_CHECK_T(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal),
		    "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)", "");
	notifyToVideo(WDR_SWITCH_NOTICE, 1);
	return r;
}

int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	SNS_CHECK_T(SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal),
		    "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)", "");
	return notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)));
}

int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	SNS_CHECK_T(SNS_SUCCESS
			    == notifyToVideo(static_cast<int>(p_nKey),
					     static_cast<int>(valueAt(p_pVal))),
		    "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)", "");
	return doIaCmd(p_nKey, p_nDir, p_pVal);
}

int ISensorController::doIaCmd_PanoTuning(u32 p_nKey, u32, void *p_pVal)
{
	SNS_CHECK_T(SNS_SUCCESS
			    == notifyToVideo(static_cast<int>(p_nKey),
					     static_cast<int>(valueAt(p_pVal))),
		    "SNS_SUCCESS == notifyToVideo(nKey, nVal)", "");
	return 0;
}

int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	const u32 requested = valueAt(p_pVal);
	u32 nBeaway = 0;
	getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_BEAWAY, nBeaway);
	u32 nMirror = effectiveMirror(requested, nBeaway);
	SNS_DBG("nMirror(%u --> %u), nBeaway:%u\n", requested, nMirror, nBeaway);
	SNS_CHECK_T(SNS_SUCCESS
			    == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nMirror)),
		    "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)", "");
	return doIaCmd(p_nKey, p_nDir, &nMirror);
}

int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	if (!getshowBeawayFalg()) {
		*static_cast<u32 *>(p_pVal) = 0;
		return 0;
	}
	u32 nBeaway = valueAt(p_pVal);
	u32 nMirror = 0;
	getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), KEY_MIRROR, nMirror);
	nMirror = effectiveMirror(nMirror, nBeaway);
	SNS_CHECK_T(SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, static_cast<int>(nMirror)),
		    "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)", "");
	SNS_CHECK_T(SNS_SUCCESS
			    == notifyToVideo(static_cast<int>(p_nKey), static_cast<int>(nBeaway)),
		    "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)", "");
	return doIaCmd(p_nKey, p_nDir, &nBeaway);
}

int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	const int scheme = m_nCurScheme.load();
	dn_thr_st record = { 0, 0, 0 };
	const RecordField fields[] = { { KEY_DTN_THR, &record.d2n_thr },
				       { KEY_NTD_THR, &record.n2d_thr },
				       { KEY_DN_SENSITIVITY, &record.dn_sensitivity } };
	fillRecord(scheme, fields, p_nKey, p_pVal);
	SNS_DBG_LINE("m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)  "
		     "dn_thr_st.dn_sensitivity(%u)\n",
		     static_cast<u32>(scheme), record.d2n_thr, record.n2d_thr,
		     record.dn_sensitivity);
	const int r = doIaCmd(p_nKey, p_nDir, &record);
	if (r == SNS_SUCCESS || !testFlag(restoring_flag))
		return r;
	// The revert goes on past it, but records the value the ISP still runs.
	u32 inEffect = 0;
	if (getKeyValFromCache(static_cast<u32>(scheme), p_nKey, inEffect) >= 0)
		*static_cast<u32 *>(p_pVal) = inEffect;
	++m_nRevertRefusals;
	return 0;
}

int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void *p_pVal)
{
	const int scheme = m_nCurScheme.load();
	dn_time_st record = { 0, 0, 0, 0 };
	const RecordField fields[] = { { KEY_DTN_H, &record.d2n_hour },
				       { KEY_DTN_M, &record.d2n_min },
				       { KEY_NTD_H, &record.n2d_hour },
				       { KEY_NTD_M, &record.n2d_min } };
	// Any key outside the first three fields is taken as n2d_min's.
	const u32 ownKey = (p_nKey == KEY_DTN_H || p_nKey == KEY_DTN_M || p_nKey == KEY_NTD_H)
		? p_nKey
		: KEY_NTD_M;
	fillRecord(scheme, fields, ownKey, p_pVal);
	SNS_DBG_LINE("m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) "
		     "dn_time_st.n2d_hour(%u) dn_time_st.n2d_min(%u) \n",
		     static_cast<u32>(scheme), record.d2n_hour, record.d2n_min, record.n2d_hour,
		     record.n2d_min);
	return doIaCmd(p_nKey, p_nDir, &record);
}
