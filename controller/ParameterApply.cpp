// Parameter application: a list of key/value pairs to IA commands and cache.
#include "controller/ISensorController.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/KRMutexManager.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"

namespace {

/// The list form's, whose steps applyList performs.
constexpr char kSetParametersSignature[]
	= "int ISensorController::setParameters(KeyVal*, u32, bool)";

/// Keys that are only cached: the scheme mode and schedule, two placeholders.
bool isCacheOnlyKey(u32 key)
{
	return (key >= KEY_SCHEME_START_HOUR && key <= KEY_SCHEME_END_MIN) || key == KEY_EMPTY1
		|| key == KEY_EMPTY2;
}

bool isDayNightControlKey(u32 key)
{
	switch (key) {
	case KEY_DN_MODE:
	case KEY_DTN_THR:
	case KEY_NTD_THR:
	case KEY_DTN_H:
	case KEY_DTN_M:
	case KEY_NTD_H:
	case KEY_NTD_M:
		return true;
	default:
		return false;
	}
}

bool isTracedFailure(int ret)
{
	return ret == -1 || ret == -4 || ret == -5;
}

/// The row used for a key that is not in the map: sent as its own command.
keycmd fallbackRow(u32 key)
{
	keycmd row;
	std::memset(&row, 0, sizeof row);
	row.key = key;
	row.ia_cmd = key;
	row.func = &ISensorController::doIaCmd;
	std::strcpy(row.key_name, "unknow key");
	std::strcpy(row.func_name, "ISensorController::doIaCmd");
	return row;
}

/// The list form's result for a failure at \a key: its negation, or INT_MIN for
/// the keys that have none below zero (0 and those above INT_MAX).
int failedKeyResult(u32 key)
{
	return key >= 1 && key <= static_cast<u32>(INT_MAX) ? -static_cast<int>(key) : INT_MIN;
}

/// Scheme mode that key 8000 of the user schemes after the first takes.
u32 spreadSchemeMode(u32 value)
{
	return value == kSchemeModeSchedule || value == kSchemeModeDayNight ? value : 0;
}

} // namespace

/// Channel 2 keys that bypass the map; their results are ignored. False when
/// \a entry is not one of them.
bool ISensorController::applyThermalKey(KeyVal &entry)
{
	switch (entry.key) {
	case KEY_MIRROR:
		doMirror(KEY_MIRROR, 0, &entry.value);
		return true;
	case KEY_ANTI_SHAKE_SWITCH:
		doDIS(KEY_ANTI_SHAKE_SWITCH, 0, &entry.value);
		return true;
	case KEY_NONE_COLOR_MODE:
	case KEY_TEMPERATURE_STRIP_SWITCH:
		notifyToVideo(static_cast<int>(entry.key), static_cast<int>(entry.value));
		return true;
	default:
		return false;
	}
}

int ISensorController::setParameters(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave)
{
	u32 stopped = 0;
	return applyList(p_pKeyval, p_nKeyValNum, p_bSave, stopped);
}

int ISensorController::applyList(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave, u32 &stopped)
{
	const int curScheme = m_nCurScheme.load();
	const u32 schemeSum = m_stSysConf.nSchemeSum;
	const bool firstSwitch = testFlag(switching_flag) && m_nLastScheme.load() < 0;
	for (u32 i = 0; i < p_nKeyValNum; ++i) {
		KeyVal &entry = p_pKeyval[i];
		// A direct control may send this key past the cache while it is sent here.
		const std::uint64_t marksBefore = m_offRecord.marks();
		if (p_bSave && isKeyValSame(entry)) {
			SNS_DBG_LINE("ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), "
				     "m_nLastScheme(%d), m_nCurScheme(%d)!!!\n",
				     entry.key, entry.value, testFlag(switching_flag) ? 1 : 0,
				     m_nLastScheme.load(), curScheme);
			continue;
		}
		const bool dayNightKey = m_bDayNightMode && isDayNightControlKey(entry.key);
		// Before the first switch no day/night controls are in effect: a first switch to
		// scheme 1, which shares them, sends them.
		const bool heldByScheme0
			= dayNightKey && curScheme != 0 && !(firstSwitch && curScheme == 1);
		if (entry.key == KEY_SCHEME_MODE) {
			if (curScheme == 0) {
				m_bScheduleMode = entry.value == kSchemeModeSchedule;
				m_bDayNightMode = entry.value == kSchemeModeDayNight;
				for (u32 s = 1; s < schemeSum; ++s)
					setKeyValToCache(s, KEY_SCHEME_MODE,
							 spreadSchemeMode(entry.value), true);
			}
			// Each empty branch below ends a different rule.
			// NOLINTNEXTLINE(bugprone-branch-clone)
		} else if (isCacheOnlyKey(entry.key)) {
			// Never sent: only cached.
		} else if (m_nCameraID == kThermalChannel && applyThermalKey(entry)) {
			// Sent by the channel's own path.
			noteSent(entry, p_bSave, marksBefore);
		} else if (heldByScheme0) {
			// Day/night controls take effect through scheme 0 only.
		} else {
			// The first switch gives the ISP the day/night controls scheme 0
			// holds: scheme 1 shares them, though its file may be older.
			u32 shared = 0;
			if (dayNightKey && curScheme != 0
			    && getKeyValFromCache(0, entry.key, shared) >= 0)
				entry.value = shared;
			keycmd stKeyCmdTmp;
			const bool found = m_pKeyCmdMap
				&& -1
					!= findFromKeyCmdMap(m_pKeyCmdMap.get(), entry.key,
							     stKeyCmdTmp);
			SNS_CHECK_AS("setParameters", kSetParametersSignature, found,
				     "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, "
				     "stKeyCmdTmp)",
				     "p_pKeyval[%u].key(%u)", i, entry.key);
			if (!found) {
				SNS_DBG_LINE_C(diag::kColourGreen, "not find (%d) \n",
					       static_cast<int>(entry.key));
				stKeyCmdTmp = fallbackRow(entry.key);
			}
			SNS_DBG_LINE_C(diag::kColourRed,
				       "====================== set %s (%d,%d) func:%s ia_cmd:%d "
				       "=====================\n",
				       stKeyCmdTmp.key_name, static_cast<int>(entry.key),
				       static_cast<int>(entry.value), stKeyCmdTmp.func_name,
				       static_cast<int>(stKeyCmdTmp.ia_cmd));
			const u32 refusals = m_nRevertRefusals;
			// Rows without a handler only serve the cache-only keys above.
			const int ret = stKeyCmdTmp.func
				? callWithValue(stKeyCmdTmp.func, stKeyCmdTmp.ia_cmd, 0,
						entry.value)
				: SNS_SUCCESS;
			if (ret != SNS_SUCCESS) {
				if (isTracedFailure(ret))
					SNS_TRACE_AS("setParameters", TraceClass::Err,
						     diag::kColourDefault,
						     "set %s (%d,%d) func:%s ia_cmd:%d ~~~failed "
						     "ia_ret=%d\n",
						     stKeyCmdTmp.key_name,
						     static_cast<int>(entry.key),
						     static_cast<int>(entry.value),
						     stKeyCmdTmp.func_name,
						     static_cast<int>(stKeyCmdTmp.ia_cmd), ret);
				stopped = i;
				return failedKeyResult(stKeyCmdTmp.key);
			}
			// A refusal the revert went on past left the ISP as it was.
			if (m_nRevertRefusals == refusals)
				noteSent(entry, p_bSave, marksBefore);
			// Scheme 1 shares what the ISP took in scheme 0.
			if (dayNightKey && schemeSum >= 2)
				setKeyValToCache(1, entry.key, entry.value, true);
		}
		if (p_bSave
		    && setKeyValToCache(static_cast<u32>(curScheme), entry.key, entry.value, false)
			    == -1)
			SNS_DBG_AS("setParameters",
				   "SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), "
				   "p_pKeyval[%d].value(%d),  maybe jixin\n",
				   curScheme, static_cast<int>(i), static_cast<int>(entry.key),
				   static_cast<int>(i), static_cast<int>(entry.value));
	}
	fputs("\n", stdout);
	stopped = p_nKeyValNum;
	return SNS_SUCCESS;
}

int ISensorController::setParameter(int p_nKey, int p_nVal, bool p_bSave)
{
	SNS_LOCK_SCOPE(m_objMutex);
	return setOneParameter(p_nKey, p_nVal, p_bSave);
}

int ISensorController::setOneParameter(int p_nKey, int p_nVal, bool p_bSave)
{
	SNS_DBG_AS("setParameter", "p_Parameters22222222222(%d, %d)\n", p_nKey, p_nVal);
	KeyVal record = { static_cast<u32>(p_nKey), static_cast<u32>(p_nVal) };
	return setParameters(&record, 1, p_bSave);
}
