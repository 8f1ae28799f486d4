// Parameters set from a pair text, and read one by one, by key list or all.
#include "controller/ISensorController.h"

#include <cstdio>
#include <vector>

#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "config/DecimalInt.h"
#include "controller/KRMutexManager.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeyVal.h"
#include "keyval/SensorKeys.h"
#include "platform/StringHandler.h"
#include "platform/ia.h"

namespace {

/// Infrared keys that read as -1 when the scheme does not hold them.
bool isUncachedIrKey(int key)
{
	switch (key) {
	case KEY_IR_SWITCH:
	case KEY_IR_MODE:
	case KEY_IR_MANUAL_STRG_NEAR:
	case KEY_IR_MANUAL_STRG_MEDIUM:
	case KEY_IR_MANUAL_STRG_FAR:
		return true;
	default:
		return false;
	}
}

} // namespace

int ISensorController::setParameters(const std::string &p_Parameters, bool p_bSave)
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_DBG("p_Parameters1111111111(%s)\n", p_Parameters.c_str());
	// Schemes without a layout: the style gave no parameters, none could be recorded.
	if (m_ppUserKeyVal && m_nKeyValSum == 0)
		return SNS_NO_PARAMETERS;
	u32 nPairs = 0;
	// A text with more pairs than the scratch array holds is refused whole.
	const bool fits = keyval_str2st(p_Parameters, m_pstKeyValTmp.get(), &nPairs, m_nKeyValSum)
		== SNS_SUCCESS;
	SNS_CHECK_T(fits, "nPairs <= m_nKeyValSum", "m_nKeyValSum(%u) text length(%zu)",
		    m_nKeyValSum, p_Parameters.size());
	if (!fits)
		return -1;
	return setParameters(m_pstKeyValTmp.get(), nPairs, p_bSave);
}

bool ISensorController::parseSensorParameter(const std::string &text,
					     std::vector<std::string> &items)
{
	if (text.empty() || text.front() != '(')
		return false;
	const size_t close = text.find(')');
	if (close == std::string::npos || close != text.size() - 1 || close == 1)
		return false;
	StringHandler::split(text.substr(1, text.size() - 2), items, ",");
	return !items.empty();
}

bool ISensorController::getParameter(int p_nKey, int &p_nVal)
{
	// A stream module's notification runs on the thread that holds the lock: the cache is
	// this thread's to read, and locking again would deadlock. Any other caller locks.
	if (lockHeldByThisThread()) {
		assumeLockHeld();
		return readParameter(p_nKey, p_nVal);
	}
	SNS_LOCK_SCOPE(m_objMutex);
	return readParameter(p_nKey, p_nVal);
}

bool ISensorController::readParameter(int p_nKey, int &p_nVal)
{
	SNS_DBG_AS("getParameter", "p_nKey(%d)\n", p_nKey);
	u32 cached = 0;
	if (getKeyValFromCache(static_cast<u32>(m_nCurScheme.load()), static_cast<u32>(p_nKey),
			       cached)
	    >= 0) {
		p_nVal = static_cast<int>(cached);
		return true;
	}
	if (isUncachedIrKey(p_nKey)) {
		p_nVal = -1;
		return true;
	}
	// Read through the command the key is set with: some keys' own numbers are
	// other commands (the white light's switch 170 is its manual strength).
	keycmd row;
	const bool mapped = m_pKeyCmdMap
		&& findFromKeyCmdMap(m_pKeyCmdMap.get(), static_cast<u32>(p_nKey), row) != -1
		&& row.func != nullptr;
	const u32 cmd = mapped ? row.ia_cmd : static_cast<u32>(p_nKey);
	// The lock answers a lens read without one: there is no value to report.
	if (lensLocked(cmd))
		return false;
	u32 value = static_cast<u32>(p_nVal);
	const bool read = SNS_SUCCESS
		== callWithValue(&ISensorController::doIaCmd, cmd, IA_CMD_OPT_GET, value);
	p_nVal = static_cast<int>(value);
	SNS_CHECK_AS("getParameter", "bool ISensorController::getParameter(int, int&)", read,
		     "SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)",
		     "get key(%d) val from 2a err", p_nKey);
	return read;
}

bool ISensorController::getParameters(const std::string &p_strIds, std::string &out)
{
	std::vector<std::string> items;
	if (!parseSensorParameter(p_strIds, items)) {
		printf("%s%d getParameters fail p_strIds = %s \n", SNS_SOURCE_UNIT, __LINE__,
		       p_strIds.c_str());
		return false;
	}
	out.clear();
	int value = 0;
	char pair[32];
	for (const std::string &item : items) {
		int key = 0;
		// A number beyond 32 bits names no key.
		if (!decimalInt(item.c_str(), key) || !getParameter(key, value))
			continue;
		const int n = snprintf(pair, sizeof pair, "(%d,%d)", key, value);
		out.append(pair, static_cast<size_t>(n));
	}
	printf("@@ out_Parameters = %s @@\n", out.c_str());
	return true;
}

bool ISensorController::getAllParameters(std::string &out)
{
	SNS_LOCK_SCOPE(m_objMutex);
	const int scheme = m_nCurScheme.load();
	// No scheme in effect yet, or no arrays before init: nothing to list.
	KeyVal *array = schemeArray(static_cast<u32>(scheme));
	if (!array)
		return false;
	// A copy is corrected: the scheme keeps recording what the ISP was sent, so a
	// later set of the corrected value is not taken for one already in effect.
	std::vector<KeyVal> corrected(array, array + m_nKeyValSum);
	SNS_CHECK_T(SNS_SUCCESS == keyval_correct(m_nCameraID - 1, corrected.data(), m_nKeyValSum),
		    "SNS_SUCCESS == keyval_correct(m_nCameraID-1,m_ppUserKeyVal[m_nCurScheme], "
		    "m_nKeyValSum)",
		    "m_nCurScheme(%d) m_nKeyValSum(%d)\n", scheme, static_cast<int>(m_nKeyValSum));
	keyval_st2str(out, corrected.data(), m_nKeyValSum);
	SNS_DBG("current scheme: %d\n%s\n", scheme, out.c_str());
	return true;
}
