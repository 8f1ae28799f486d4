// Restore of recorded values, revert to the saved scheme, factory reset.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controller/BusyScope.h"
#include "controller/KRMutexManager.h"
#include "controller/ParameterCleanup.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "persistence/SchemeFile.h"
#include "platform/KRFile.h"

namespace {

/// True when \a path holds a scheme of \a count entries.
bool holdsScheme(const std::string &path, u32 count)
{
	KRFile file;
	return file.open(path.c_str(), KRFile::modeRead)
		&& file.getLength() == static_cast<INT64>(sizeof(KeyVal)) * count;
}

} // namespace

bool ISensorController::schemeFilesWritten()
{
	const u32 schemeSum = m_stSysConf.nSchemeSum;
	const std::vector<bool> &created = m_vecSchemeCreated;
	const bool allCreated = created.size() == schemeSum
		&& std::find(created.begin(), created.end(), false) == created.end();
	// init synced the directory after each file it created, the last one after the
	// removals too. A file found in place is checked, and its directory synced first: a
	// file renamed into place is on the flash only once its directory is synced.
	if (allCreated)
		return true;
	const bool durable = KRFile::syncDirectory(kParameterDir);
	bool written = true;
	for (u32 s = 0; s < schemeSum; ++s) {
		const std::string path = schemeFileName(static_cast<int>(s));
		if ((s < created.size() && created[s])
		    || (durable && holdsScheme(path, m_nKeyValSum)))
			continue;
		SNS_WARN_LOGGED_AS("resetParameters", "factory reset: %s could not be written\n",
				   path.c_str());
		written = false;
	}
	return written;
}

int ISensorController::restore(int p_nKey)
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_DBG("p_nKey(%d)\n", p_nKey);
	const int cur = m_nCurScheme;
	int nPos = -1;
	const KeyVal *array = schemeArray(static_cast<u32>(cur));
	if (array) {
		const KeyVal *end = array + m_nKeyValSum;
		const KeyVal *hit = std::find_if(array, end, [p_nKey](const KeyVal &e) {
			return e.key == static_cast<u32>(p_nKey);
		});
		if (hit != end)
			nPos = static_cast<int>(hit - array);
	}
	SNS_CHECK_T(-1 != nPos, "-1 != nPos",
		    "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey);
	if (nPos < 0)
		return -1;
	// A copy: a handler may write through the value's address, and a restore
	// changes nothing but the image pipeline.
	KeyVal entry = array[nPos];
	return setParameters(&entry, 1, false);
}

bool ISensorController::restoreAeMode()
{
	if (restore(KEY_EXPOSE_MODE) != 0)
		return false;
	return restore(KEY_AUTO_FOCUS_MODE) == 0;
}

bool ISensorController::resetToLastParameters()
{
	SNS_DBG("");
	// The scheme is tested and named under the lock: a reset or a switch
	// running beside this call changes the arrays and the current scheme.
	SNS_LOCK_SCOPE(m_objMutex);
	if (!isUserScheme(m_nCurScheme))
		return true;
	std::string szTmp = schemeFileName(m_nCurScheme);
	const BusyScope restoring(m_nFlags, restoring_flag);
	// Loaded as init loads it, by key. Only a file that holds every entry is
	// applied: the others would revert to values that were never saved.
	KeyVal *saved = m_pstKeyValTmp.get();
	std::copy_n(schemeArray(static_cast<u32>(m_nCurScheme.load())), m_nKeyValSum, saved);
	const SchemeLoad load = loadSchemeFile(szTmp.c_str(), saved, m_nKeyValSum);
	const bool complete = load.opened && load.missing == 0;
	SNS_CHECK_T(complete, "every entry of the scheme in szTmp", "szTmp(%s), m_nKeyValSum(%d)\n",
		    szTmp.c_str(), m_nKeyValSum);
	m_nRevertRefusals = 0;
	const int c = complete ? setParameters(saved, m_nKeyValSum, true) : -1;
	return c == 0 && m_nRevertRefusals == 0;
}

ModuleConfigure ISensorController::moduleForReset()
{
	if (diag::debugLevel() > 5) {
		MachineInfo info;
		SystemInfoParser::parseMachineInfo(kMachineInfoFile, info);
		std::vector<ModuleConfigure> modules;
		ModuleConfigureParser::parse(kModuleConfigFile, info.getHardwareModel(),
					     info.getHardwareCode(), modules);
		// The entry of this controller's module, so the second channel of a
		// double-sensor board keeps its own; else the first. An empty list has no
		// first entry: the stored configuration serves.
		const int ownId = m_stSysConf.moduleConfig.nModuleId;
		const auto own = std::find_if(
			modules.begin(), modules.end(),
			[ownId](const ModuleConfigure &m) { return m.getModuleId() == ownId; });
		if (own != modules.end())
			return *own;
		if (!modules.empty())
			return modules.front();
		SNS_WARN_LOGGED_AS("resetParameters",
				   "module configuration(%s) cannot be read or lists no module "
				   "for this board: the stored one serves\n",
				   kModuleConfigFile);
	}
	const ModuleConfig &stored = m_stSysConf.moduleConfig;
	ModuleConfigure module;
	module.setDetail(stored.szDetail);
	module.setModuleId(stored.nModuleId);
	module.setParameters(stored.szParameters);
	return module;
}

bool ISensorController::resetParameters()
{
	SNS_LOCK_SCOPE(m_objMutex);
	SNS_DBG("resetting\n");
	// Before init and after uinit there is no configuration to start again with, and
	// the host's own init would then be refused.
	if (!testFlag(inited_flag)) {
		SNS_CHECK_T(false, "m_nFlags.inited_flag", "factory reset before init\n");
		return false;
	}
	const BusyScope resetting(m_nFlags, resetting_flag);
	switch_to(static_cast<int>(m_stSysConf.nSchemeSum));
	const bool removed = removeParameterFiles("resetParameters", "factory reset");
	if (removed)
		SNS_WARN_LOGGED("factory reset: the parameter files are removed (%s)\n",
				kParameterCleanupCommand);
	// Even so the controller starts again, on what the flash holds.
	uinit();
	const ModuleConfigure objModuleConfigure = moduleForReset();
	SNS_CHECK_T(init(objModuleConfigure), "init(objModuleConfigure)", "");
	const bool written = schemeFilesWritten();
	// With an automation on, init's pass could not switch during the reset: scheme 0 is
	// applied here, so the ISP runs what it records.
	if (m_nCurScheme != 0 && isUserScheme(0))
		switch_to(0);
	m_nCurScheme = 0;
	return removed && written;
}
