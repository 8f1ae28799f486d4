// Parameter schemes: switching, time windows, selection and saving.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "controller/BusyScope.h"
#include "controller/KRMutexManager.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "persistence/SensorFile.h"
#include "platform/KorvelTime.h"

namespace {

/// Positions of a scheme's window entries (start hour and minute, end hour and minute).
constexpr u32 kWindowFirst = 1;
// Positions 1 to 4 are read, so an array needs at least five entries to hold a window.
constexpr u32 kWindowEntries = 4;

/// Combined hour * 100 + minute numbers above this are no time of day.
constexpr u32 kLatestTime = 2400;

// Results of paramCheck, which flush hands to its caller unchanged.
constexpr int kStartOutOfRange = 505;
constexpr int kEndOutOfRange = 506;
constexpr int kEmptyWindow = 507;

/// Hour * 100 + minute numbers, wide enough that no u32 hour or minute wraps them.
struct Window {
	std::uint64_t start;
	std::uint64_t end;
};

std::uint64_t timeNumber(u32 hour, u32 minute)
{
	return 100u * std::uint64_t{ hour } + minute;
}

/// The window of \a array, read by position; an array too short to hold one
/// has the empty window.
Window windowOf(const KeyVal *array, u32 num)
{
	if (!array || num < kWindowFirst + kWindowEntries)
		return { 0, 0 };
	const KeyVal *w = array + kWindowFirst;
	return { timeNumber(w[0].value, w[1].value), timeNumber(w[2].value, w[3].value) };
}

// Returns only when none of the busy flags is set; there is no time limit.
void waitWhileBusy(const std::atomic<u32> &flags)
{
	while (flags.load() & kBusyFlags)
		KorvelTime::wait(KorvelTime(0, 500000));
}

} // namespace

std::string ISensorController::schemeFileName(int scheme) const
{
	char path[64];
	std::snprintf(path, sizeof(path),
		      m_nCameraID == kThermalChannel ? kThermalSchemeFileFormat : kSchemeFileFormat,
		      scheme);
	return path;
}

bool ISensorController::isUserScheme(int scheme) const
{
	// The factory set has an array too, at index nSchemeSum, so the array alone proves nothing.
	// With two user schemes, 0 and 1 pass and 2 does not.
	return schemeArray(static_cast<u32>(scheme))
		&& static_cast<u32>(scheme) < m_stSysConf.nSchemeSum;
}

bool ISensorController::canSwitchTo(int scheme)
{
	// Only the user schemes and the factory set have arrays.
	if (!schemeArray(static_cast<u32>(scheme))) {
		SNS_CHECK_T(false,
			    "NULL != m_ppUserKeyVal && (u32)scheme <= m_stSysConf.nSchemeSum",
			    "scheme(%d)\n", scheme);
		return false;
	}
	return true;
}

void ISensorController::enterScheme(int scheme)
{
	// Must come before the new number is stored: keepValueInEffect looks up the scheme left
	// through m_nLastScheme.
	m_nLastScheme = m_nCurScheme.load();
	m_nCurScheme = scheme;
}

// Applies a whole scheme even when entries fail: after each failure it resumes behind the failing
// entry, and the first error is returned. If entry 3 of 10 fails, the next pass starts at 4 with 6
// entries left.
int ISensorController::applySwitch(int scheme, KeyVal *list, bool save)
{
	int first = SNS_SUCCESS;
	for (u32 from = 0; from < m_nKeyValSum;) {
		u32 stopped = 0;
		// The index in stopped counts from the start of this pass, so from is added to find the
		// entry in list.
		const int result = applyList(list + from, m_nKeyValSum - from, save, stopped);
		if (result == SNS_SUCCESS)
			break;
		if (first == SNS_SUCCESS)
			first = result;
		keepValueInEffect(scheme, list[from + stopped].key);
		// Moves on by at least one entry, so the loop ends even if every entry fails.
		from += stopped + 1;
	}
	return first;
}

void ISensorController::keepValueInEffect(int scheme, u32 key)
{
	// What the scheme left records is what the ISP still runs; the factory set and no
	// scheme record nothing it was sent.
	const int left = m_nLastScheme.load();
	if (!isUserScheme(left))
		m_offRecord.mark(key);
	u32 inEffect = 0;
	if (getKeyValFromCache(static_cast<u32>(left), key, inEffect) >= 0)
		setKeyValToCache(static_cast<u32>(scheme), key, inEffect, false);
}

// Returns 0 even for a refused scheme or a failed entry, so a caller that must know tests
// canSwitchTo first. With force the list is applied without saving and its result is dropped.
int ISensorController::switch_to(int scheme, bool force)
{
	SNS_DBG("switch_to(): %d -> %d\n", m_nCurScheme.load(), scheme);
	if (!canSwitchTo(scheme))
		return 0;
	const BusyScope switching(m_nFlags, switching_flag);
	// Goes before the values are applied: handlers such as doMirror read companion keys from the
	// current scheme and must find the new one.
	enterScheme(scheme);
	KeyVal *array = schemeArray(static_cast<u32>(scheme));
	if (force) {
		applySwitch(scheme, array, false);
	} else {
		SNS_CHECK_T(SNS_SUCCESS == applySwitch(scheme, array, true),
			    "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], "
			    "m_nKeyValSum, true)",
			    "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme.load(),
			    m_nKeyValSum);
	}
	return 0;
}

// Switches like switch_to, but sends KEY_DN_MODE as 0 whatever the scheme records.
int ISensorController::LPR_switch_to(int scheme)
{
	if (!canSwitchTo(scheme))
		return 0;
	const BusyScope switching(m_nFlags, switching_flag);
	enterScheme(scheme);
	KeyVal *work = m_pWorkKeyVal.get();
	// The override is made in a copy, so the scheme's own array keeps its recorded mode.
	std::copy_n(schemeArray(static_cast<u32>(scheme)), m_nKeyValSum, work);
	KeyVal *end = work + m_nKeyValSum;
	KeyVal *dnMode
		= std::find_if(work, end, [](const KeyVal &e) { return e.key == KEY_DN_MODE; });
	if (dnMode != end)
		dnMode->value = 0;
	applySwitch(scheme, work, false);
	return 0;
}

// Picks the first user scheme whose window holds the current time, so the lower number wins where
// windows overlap.
int ISensorController::judgeCurScheme(int &nScheme, int &nSchedule)
{
	const KRDateTime time = KRDeviceTime::getCurrentTime();
	const u32 now = 100u * time.hour + time.minute;
	nSchedule = 0;
	for (u32 i = 0; schemeArray(i) && i < m_stSysConf.nSchemeSum; ++i) {
		const Window w = windowOf(schemeArray(i), m_nKeyValSum);
		// At 1700 a window 800 to 1700 is over and one from 1700 begins. A window across midnight,
		// such as 2200 to 600, can never match.
		if (w.start <= now && now < w.end) {
			nScheme = static_cast<int>(i);
			nSchedule = 1;
			return 0;
		}
	}
	// nSchedule stays 0 here, which tells this fallback from a real match on scheme 0.
	nScheme = 0;
	return 0;
}

int ISensorController::paramCheck()
{
	const KeyVal *array = isUserScheme(m_nCurScheme)
		? schemeArray(static_cast<u32>(m_nCurScheme.load()))
		: nullptr;
	const Window w = windowOf(array, m_nKeyValSum);
	if (w.start > kLatestTime) {
		SNS_DBG("failed!!!! nParamSchemeStartTime(%" PRIu64 ")\n", w.start);
		return kStartOutOfRange;
	}
	if (w.end > kLatestTime) {
		SNS_DBG("failed!!!! nParamSchemeEndTime(%" PRIu64 ")\n", w.end);
		return kEndOutOfRange;
	}
	if (w.start < w.end)
		return 0;
	SNS_DBG("failed!!!! nParamSchemeStartTime(%" PRIu64 ") nParamSchemeEndTime(%" PRIu64 ")\n",
		w.start, w.end);
	return kEmptyWindow;
}

// Saves only the current scheme, and only with a valid window. In the factory set it reports
// success without writing.
int ISensorController::flush()
{
	SNS_LOCK_SCOPE(m_objMutex);
	if (!isUserScheme(m_nCurScheme))
		return SNS_SUCCESS;
	// A scheme without entries has no window to check, nor anything to save.
	if (m_nKeyValSum == 0)
		return SNS_NO_PARAMETERS;
	const int check = paramCheck();
	if (check != 0)
		return check;
	std::string path = schemeFileName(m_nCurScheme);
	return keyValToFile(path.data(), schemeArray(static_cast<u32>(m_nCurScheme.load())),
			    m_nKeyValSum)
			== SNS_SUCCESS
		? SNS_SUCCESS
		: SNS_FLUSH_NOT_WRITTEN;
}

bool ISensorController::setParamScheme(int p_nScheme)
{
	SNS_LOCK_SCOPE(m_objMutex);
	// The upper bound is inclusive because the number nSchemeSum selects the factory set.
	if (p_nScheme < 0 || static_cast<u32>(p_nScheme) > m_stSysConf.nSchemeSum) {
		SNS_CHECK_T(false, "p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum",
			    "p_nScheme(%d)\n", p_nScheme);
		return false;
	}
	waitWhileBusy(m_nFlags);
	// Before init and after uinit there is no scheme to switch to.
	if (!canSwitchTo(p_nScheme))
		return false;
	// True means the switch was made, not that each value was accepted.
	return switch_to(p_nScheme) == 0;
}

bool ISensorController::getParamScheme(int &out)
{
	SNS_LOCK_SCOPE(m_objMutex);
	out = m_nCurScheme;
	return true;
}

bool ISensorController::setParamMode(int p_nMode)
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_CHECK_T(0 == p_nMode || 1 == p_nMode, "0 == p_nMode || 1 == p_nMode", "p_nMode(%d)\n",
		    p_nMode);
	waitWhileBusy(m_nFlags);
	// At 0 sensorThread runs neither the day-night nor the schedule rule.
	m_nParamMode = p_nMode;
	return true;
}

bool ISensorController::getParamMode(int &out)
{
	SNS_LOCK_SCOPE(m_objMutex);
	out = m_nParamMode;
	return true;
}
