// Initialisation and teardown of the controller.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/MergedStyle.h"
#include "config/SensorFile.h"
#include "config/sensor.h"
#include "controller/KeyCmdMap.h"
#include "controller/ParameterCleanup.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "persistence/FileReplace.h"
#include "persistence/SchemeFile.h"
#include "persistence/SensorFile.h"
#include "persistence/VersionStamp.h"
#include "platform/GThread.h"
#include "platform/KRFile.h"
#include "platform/VideoStreamModule.h"

namespace {

/// Values an LPR device's scheme 1 starts with.
constexpr KeyVal kLprNightDefaults[] = {
	{ KEY_DN_MODE, 0 }, { KEY_MAX_SHUTTER, 18 },	     { KEY_METER_AREA, 1 },
	{ KEY_IR_MODE, 2 }, { KEY_IR_MANUAL_STRG_NEAR, 40 },
};

void replaceValue(KeyVal *array, u32 num, const KeyVal &replacement)
{
	KeyVal *end = array + num;
	KeyVal *hit = std::find_if(array, end,
				   [&](const KeyVal &e) { return e.key == replacement.key; });
	if (hit != end)
		hit->value = replacement.value;
}

bool isLprModule(const MachineInfo &info, const char *detail)
{
	DeviceType type;
	type.setDeviceTypeId(info.getDeviceType());
	return type.getDeviceTypeId() == DeviceType::LPR && !std::strstr(detail, "(isInfrared=0)")
		&& !std::strstr(detail, "(isInfrared=1)");
}

/// What a missing or short stamp is rewritten with before a wipe: no library's version.
constexpr u32 kNoVersion = 0;

/// Writes \a version into the stamp; true when it reads back.
bool stampHolds(u32 version)
{
	u32 back = 0;
	return setVersion(version) == 0 && getVersion(&back) == 0 && back == version;
}

bool offersBeawayFor(const MachineInfo &info, const AVStreamParam &stream)
{
	const std::string &model = info.getHardwareModel();
	const bool smallBoard = model == "Hi3516AV200" || model == "Hi3516AV200Thermal";
	return !(smallBoard && stream.getVideoEncoderType() == 1 && stream.getVideoHeight() < 256);
}

/// The WDR and beaway switches the factory layout is built with: a fresh start's.
constexpr ShownControls kLayoutShown{ true, true };

constexpr char kInitSignature[] = "bool ISensorController::init(const ModuleConfigure&)";

} // namespace

namespace {

/// Keeps the first entry of each key in \a array, reporting the others; the new count.
u32 dropRepeatedKeys(KeyVal *array, u32 num)
{
	u32 kept = 0;
	for (u32 i = 0; i < num; ++i) {
		const u32 key = array[i].key;
		KeyVal *end = array + kept;
		if (std::find_if(array, end, [key](const KeyVal &e) { return e.key == key; })
		    != end) {
			SNS_TRACE_AS("init", TraceClass::Warn, diag::kColourDefault,
				     "style control id(%u) repeats, its first value is kept\n",
				     key);
			continue;
		}
		array[kept++] = array[i];
	}
	return kept;
}

} // namespace

bool ISensorController::init(const ModuleConfigure &p_objModuleConfigure)
{
	// A second init would allocate everything again over live arrays and a
	// running thread: refuse it until uinit has run.
	if (testFlag(inited_flag)) {
		SNS_CHECK_T(false, "0 == m_nFlags.inited_flag", "init twice, uinit first\n");
		return true;
	}
	// The host calls init before it shares the controller, and resetParameters calls it
	// with the lock held; the scheme thread starts near the end.
	ownsStateWithoutLock();
	setFlag(initializing_flag);
	clearFlag(inited_flag);
	for (const char *dir : kReplacedFileDirs)
		removeStaleTemporaries(dir);

	MergedStyle merged;
	SNS_CHECK_T(
		SNS_SUCCESS == initSysConf(m_nCameraID, p_objModuleConfigure, &m_stSysConf, merged),
		"SNS_SUCCESS == initSysConf(m_nCameraID,p_objModuleConfigure, &m_stSysConf)", "");
	m_bStyleTextIsPrint = merged.textIsPrint;
	m_nModuleId = m_stSysConf.moduleConfig.nModuleId;
	if (m_stSysConf.nSchemeSum > kMaxSchemeSum) {
		SNS_CHECK_T(false, "m_stSysConf.nSchemeSum <= 64", "nSchemeSum(%u)\n",
			    m_stSysConf.nSchemeSum);
		m_stSysConf.nSchemeSum = kMaxSchemeSum;
	}

	loadFactorySet(merged);
	const bool stampCurrent = checkParameterVersion();
	MachineInfo machineInfo;
	SystemInfoParser::parseMachineInfo(kMachineInfoFile, machineInfo);
	if (isLprModule(machineInfo, m_stSysConf.moduleConfig.szDetail))
		m_bLprDevice = true;
	loadSchemeFiles();
	// The check is the stamp's only writer: a stamp left at another version has the
	// next start check again.
	SNS_CHECK_T(stampCurrent, "SNS_SUCCESS == setVersion(m_nVersion)", "m_nVersion(%d)\n",
		    m_nVersion);

	buildKeyCmdMap();
	m_pstKeyValTmp = std::make_unique<KeyVal[]>(m_nKeyValSum);

	// The streams decide the optional controls before any scheme is applied: a
	// withdrawn control must not reach the camera from the first switch.
	checkVideoStreams(machineInfo);
	// The first switch runs without the lock: the scheme thread has not started yet.
	// Automation turned off before init picks no scheme, so scheme 0 is applied then too.
	if ((!m_bDayNightMode && !m_bScheduleMode) || m_nParamMode == 0)
		switch_to(0, false);
	sensorThread();
	SNS_CHECK_T(m_pSensorThread->start(), "m_pSensorThread->start()", "");

	clearFlag(initializing_flag);
	setFlag(inited_flag);
	SNS_DBG("ISensorController::initSensor  success\n");
	return true;
}

void ISensorController::loadFactorySet(MergedStyle &merged)
{
	// The factory set is read into a buffer of its own, then moved into the
	// last scheme array once the scheme count is known. Its room is the same at
	// every init, a reset's too: a later one must not cut the layout the files hold.
	std::vector<KeyVal> factory(kKeyCmdCapacity, KeyVal{ 0, 0 });
	m_pWorkKeyVal = std::make_unique<KeyVal[]>(kKeyCmdCapacity);
	m_nKeyValSum = 0;
	// The layout is a fresh start's whatever a previous init's stream check
	// left in the switches: a moved key would shift every later one in the files.
	const int read = merged.document
		? getFctData(m_nCameraID, *merged.document, factory.data(), &m_nKeyValSum,
			     kLayoutShown, kKeyCmdCapacity)
		: getFctData(m_nCameraID, m_stSysConf.szUIStyle, factory.data(), &m_nKeyValSum,
			     kLayoutShown, kKeyCmdCapacity);
	merged.document.reset();
	SNS_CHECK_AS("init", kInitSignature, SNS_SUCCESS == read,
		     "SNS_SUCCESS == getFctData(m_nCameraID,m_stSysConf.szUIStyle, m_pFctKeyVal, "
		     "&m_nKeyValSum,m_bShowWDRFalg)",
		     "m_nKeyValSum(%d)\n", m_nKeyValSum);
	m_nKeyValSum = std::min(m_nKeyValSum, kKeyCmdCapacity);
	m_nKeyValSum = dropRepeatedKeys(factory.data(), m_nKeyValSum);
	m_cachePositions.assign(factory.data(), m_nKeyValSum);

	const u32 schemeSum = m_stSysConf.nSchemeSum;
	const u32 n = m_nKeyValSum;
	m_pSchemeBlock = std::make_unique<KeyVal[]>(size_t(schemeSum + 1) * n);
	m_ppUserKeyVal = std::make_unique<KeyVal *[]>(schemeSum + 1);
	SNS_TRACE_AS("init", TraceClass::Dbg, diag::kColourDefault,
		     "m_nKeyCmdNum(%d), m_nKeyValNum(%d)\n", kKeyCmdCapacity, m_nKeyValSum);

	// Every array starts as the factory set, so a short scheme file leaves
	// no entry undefined.
	for (u32 s = 0; s <= schemeSum; ++s) {
		m_ppUserKeyVal[s] = m_pSchemeBlock.get() + size_t(s) * n;
		std::copy_n(factory.data(), n, m_ppUserKeyVal[s]);
	}
	m_pFctKeyVal = m_ppUserKeyVal[schemeSum];
	m_offRecord.clear();
}

bool ISensorController::checkParameterVersion()
{
	u32 stored = 0;
	const StampRead read = readVersionStamp(&stored);
	if (read == StampRead::Value && stored == m_nVersion)
		return true;
	if (read == StampRead::Unreadable) {
		SNS_WARN_LOGGED_AS(
			"init",
			"version stamp(%s) exists but cannot be read: the parameter files "
			"are kept\n",
			kVersionFile);
		return false;
	}
	SNS_WARN_LOGGED_AS("init",
			   "check the sensor version,   local(%u) --> libsensordll.so(%u), source "
			   "the cmd: rm -rf /mnt/mtd/code/config*/sensor*\n",
			   stored, m_nVersion);
	// The stamp is proven writable before the wipe, without changing what it says: one
	// that cannot be written would have every start wipe the files again. It takes the
	// new version only after the wipe, so a restart before that wipes again.
	const u32 pending = read == StampRead::Value ? stored : kNoVersion;
	if (!stampHolds(pending)) {
		SNS_WARN_LOGGED_AS("init",
				   "version stamp(%s) cannot be written: the parameter files are "
				   "kept\n",
				   kVersionFile);
		return false;
	}
	// A file that stays keeps its values, loaded by key. Wiping again at every start
	// would take the settings saved since with the files that do go.
	if (!removeParameterFiles("init", "version check"))
		SNS_WARN_LOGGED_AS("init",
				   "version stamp(%s) takes version %u with parameter files left: "
				   "they keep their values\n",
				   kVersionFile, m_nVersion);
	return stampHolds(m_nVersion);
}

void ISensorController::loadSchemeFiles()
{
	const u32 schemeSum = m_stSysConf.nSchemeSum;
	m_vecSchemeCreated.assign(schemeSum, false);
	for (u32 s = 0; s < schemeSum; ++s) {
		std::string path = schemeFileName(static_cast<int>(s));
		// A file just created durably holds what the array holds: it is not read back.
		// Any other is loaded by key: a record never lands in another key's entry.
		const bool created = !KRFile::exists(path.c_str()) && createSchemeFile(s, path);
		m_vecSchemeCreated[s] = created;
		if (!created)
			loadSchemeFile(path.c_str(), m_ppUserKeyVal[s], m_nKeyValSum);
		if (s == 0)
			takeSchemeMode();
	}
}

bool ISensorController::createSchemeFile(u32 s, std::string &path)
{
	const u32 schemeSum = m_stSysConf.nSchemeSum;
	KeyVal *defaults = m_pFctKeyVal;
	if (m_bLprDevice && s == 1) {
		std::copy_n(m_pFctKeyVal, m_nKeyValSum, m_pWorkKeyVal.get());
		for (const KeyVal &night : kLprNightDefaults)
			replaceValue(m_pWorkKeyVal.get(), m_nKeyValSum, night);
		defaults = m_pWorkKeyVal.get();
	} else if (!m_bLprDevice && s == 0) {
		setKeyValToCache(schemeSum, KEY_SCHEME_MODE, 0, true);
	}
	// The scheme starts with its defaults even when the flash does not take them.
	std::copy_n(defaults, m_nKeyValSum, m_ppUserKeyVal[s]);
	return keyValToFile(path.data(), defaults, m_nKeyValSum) == SNS_SUCCESS;
}

void ISensorController::takeSchemeMode()
{
	u32 mode = 0;
	if (getKeyValFromCache(0, KEY_SCHEME_MODE, mode) < 0)
		return;
	m_bScheduleMode = mode == kSchemeModeSchedule;
	m_bDayNightMode = mode == kSchemeModeDayNight;
}

void ISensorController::buildKeyCmdMap()
{
	m_pKeyCmdMap = std::make_unique<keycmd[]>(kKeyCmdCapacity);
	std::memcpy(m_pKeyCmdMap.get(), kKeyCmdTable, sizeof(kKeyCmdTable));
	m_nKeyCmdNum = kKeyCmdRows;
	m_mapPositions.assign(m_pKeyCmdMap.get(), m_nKeyCmdNum);
}

void ISensorController::checkVideoStreams(const MachineInfo &info)
{
	m_bShowWDRFalg = true;
	setshowBeawayFalg(true);
	if (!m_pVideoStreamModule)
		return;
	std::vector<AVStreamParam> streams;
	m_pVideoStreamModule->getStreamParamList(streams);
	for (const AVStreamParam &stream : streams) {
		if (stream.getFrameRate() == 50 || stream.getFrameRate() == 60)
			m_bShowWDRFalg = false;
		if (!offersBeawayFor(info, stream))
			setshowBeawayFalg(false);
	}
}

void ISensorController::uinit()
{
	if (!testFlag(inited_flag))
		return;
	setFlag(uninitializing_flag);
	SNS_CHECK_T(m_pSensorThread->stop(), "m_pSensorThread->stop()", "");
	// The thread has stopped; the host calls uinit when no operation of its own runs,
	// resetParameters with the lock held.
	ownsStateWithoutLock();

	m_pstKeyValTmp.reset();
	m_vecSchemeCreated.clear();
	m_pKeyCmdMap.reset();
	m_mapPositions.clear();
	m_cachePositions.clear();
	m_ppUserKeyVal.reset();
	m_pSchemeBlock.reset();
	m_pWorkKeyVal.reset();
	m_pFctKeyVal = nullptr;
	uinitSysConf(&m_stSysConf);
	m_bStyleTextIsPrint = false;

	m_nParamMode = 1;
	m_nLastScheme = -1;
	m_nCurScheme = -1;
	m_nKeyValSum = 0;
	clearFlag(uninitializing_flag | inited_flag);
}
