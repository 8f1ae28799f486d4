// Scheme value cache: one KeyVal array per scheme, searched by key.
#include "controller/ISensorController.h"

#include <algorithm>

#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "diag/SensorTrace.h"
#include "platform/ia.h"

namespace {

/// Index of the first entry of \a array with \a key, or -1.
int findKey(const KeyVal *array, u32 num, u32 key)
{
	const KeyVal *end = array + num;
	const KeyVal *hit
		= std::find_if(array, end, [key](const KeyVal &e) { return e.key == key; });
	return hit == end ? -1 : static_cast<int>(hit - array);
}

} // namespace

int ISensorController::cacheIndexOf(const KeyVal *array, u32 key) const
{
	// Every scheme array has init's layout; the search covers arrays set otherwise.
	const int known = m_cachePositions.find(key);
	if (known >= 0 && static_cast<u32>(known) < m_nKeyValSum && array[known].key == key)
		return known;
	return findKey(array, m_nKeyValSum, key);
}

KeyVal *ISensorController::schemeArray(u32 scheme) const
{
	// The user schemes and the factory set at index nSchemeSum.
	if (!m_ppUserKeyVal || scheme > m_stSysConf.nSchemeSum)
		return nullptr;
	return m_ppUserKeyVal[scheme];
}

int ISensorController::setKeyValToCache(u32 scheme, u32 key, u32 value, bool force)
{
	const u32 schemeSum = m_stSysConf.nSchemeSum;
	if (!force && scheme >= schemeSum)
		return -2;
	// A forced write still never reaches past the table.
	KeyVal *array = schemeArray(scheme);
	if (!array)
		return -1;
	const int index = cacheIndexOf(array, key);
	if (index >= 0)
		array[index].value = value;
	return index;
}

int ISensorController::getKeyValFromCache(u32 scheme, u32 key, u32 &value)
{
	const KeyVal *array = schemeArray(scheme);
	if (!array) {
		// Before init there is nothing to report.
		if (m_ppUserKeyVal)
			SNS_DBG_LINE("can not find val, invalid sheme(%d) \n",
				     static_cast<int>(scheme));
		return -1;
	}
	const int index = cacheIndexOf(array, key);
	if (index >= 0)
		value = array[index].value;
	return index;
}

bool ISensorController::isKeyValSame(const KeyVal &record)
{
	if (m_offRecord.contains(record.key))
		return false;
	const int scheme = testFlag(switching_flag) ? m_nLastScheme.load() : m_nCurScheme.load();
	u32 cached = 0;
	if (getKeyValFromCache(static_cast<u32>(scheme), record.key, cached) < 0)
		return false;
	// The factory set records none of the values applied while it is current.
	return cached == record.value && isUserScheme(scheme);
}

void ISensorController::noteSent(const KeyVal &entry, bool save, std::uint64_t marksBefore)
{
	// A value applied without saving, a switch's copy's too, may stand in place of the
	// one the scheme records.
	const u32 scheme = static_cast<u32>(m_nCurScheme.load());
	u32 recorded = 0;
	const bool offRecord = !save
		&& (getKeyValFromCache(scheme, entry.key, recorded) < 0 || recorded != entry.value);
	if (offRecord)
		m_offRecord.mark(entry.key);
	else
		m_offRecord.unmark(entry.key, marksBefore);
}

int ISensorController::setPastCache(u32 key, int value)
{
	const int ret = doIaCmd(key, IA_CMD_OPT_SET, &value);
	// Marked after the send: a locked set from then on sends the recorded value.
	m_offRecord.mark(key);
	return ret;
}
