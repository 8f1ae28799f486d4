// The image-sensor controller of one video channel.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "config/SysConfig.h"
#include "controller/KeyVal.h"
#include "platform/KRMutex.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "platform/SensorTypes.h"
#include "platform/SensorZoomFocusParam.h"

class GThread;
class ISensorController;
class VideoStreamModule;

/// A handler: (IA command, IA option, address of the value) -> result.
typedef int (ISensorController::*SensorHandler)(u32 cmd, u32 dir, void *val);

/// One row of the key-command map.
struct keycmd {
	u32 key;
	u32 ia_cmd;
	SensorHandler func; ///< null in rows without an IA command
	char key_name[32];
	char func_name[64];
};

/// Bits of ISensorController::m_nFlags.
enum SensorFlag : u32 {
	initializing_flag = 0x01,
	uninitializing_flag = 0x02,
	inited_flag = 0x04,
	resetting_flag = 0x08,
	restoring_flag = 0x10,
	switching_flag = 0x20,
};

/// The busy bits: while one is set no switch starts.
constexpr u32 kBusyFlags = resetting_flag | restoring_flag | switching_flag;

/// Notification code that brackets a WDR mode change.
constexpr int WDR_SWITCH_NOTICE = 2370;

/// flush results besides SNS_SUCCESS: 505, 506 and 507 for a time window of the
/// current scheme whose start is past 24:00, whose end is, or that is empty;
/// SNS_FLUSH_NOT_WRITTEN when the scheme's file could not be replaced (full or
/// read-only flash, a directory in the way): the file keeps its old content and
/// the values stay in memory for the next flush.
constexpr int SNS_FLUSH_NOT_WRITTEN = 508;

class SNS_EXPORT ISensorController
{
public:
	ISensorController();
	~ISensorController();
	ISensorController(const ISensorController &) = delete;
	ISensorController &operator=(const ISensorController &) = delete;

	/* Lifecycle */
	void setChannelID(int channel);
	void setVideoStreamModule(VideoStreamModule *const module);
	void printDebugMsg();
	bool init(const ModuleConfigure &p_objModuleConfigure);
	void uinit();

	/* Parameters */
	int setParameters(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave)
		SNS_TSA_REQUIRES(m_objMutex);
	int setParameter(int p_nKey, int p_nVal, bool p_bSave) SNS_TSA_EXCLUDES(m_objMutex);
	int setParameters(const std::string &p_Parameters, bool p_bSave)
		SNS_TSA_EXCLUDES(m_objMutex);
	bool parseSensorParameter(const std::string &text, std::vector<std::string> &items);
	bool getParameter(int p_nKey, int &p_nVal) SNS_TSA_EXCLUDES(m_objMutex);
	bool getParameters(const std::string &p_strIds, std::string &out)
		SNS_TSA_EXCLUDES(m_objMutex);
	bool getAllParameters(std::string &out) SNS_TSA_EXCLUDES(m_objMutex);

	/* Value cache */
	int setKeyValToCache(u32 scheme, u32 key, u32 value, bool force)
		SNS_TSA_REQUIRES(m_objMutex);
	int getKeyValFromCache(u32 scheme, u32 key, u32 &value) SNS_TSA_REQUIRES(m_objMutex);
	bool isKeyValSame(const KeyVal &record) SNS_TSA_REQUIRES(m_objMutex);

	/* Key-command map and handlers */
	int findFromKeyCmdMap(const keycmd *map, u32 key, keycmd &row);
	int doIaCmd(u32 cmd, u32 dir, void *val);
	int doIaCmd_User(u32 cmd, u32 dir, void *val) SNS_TSA_REQUIRES(m_objMutex);
	int doHwdr(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doImageAdjust(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doDIS(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doMirror(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doBeaway(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doDNThr(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int doDNTime(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	int notifyToVideo(int code, int value);
	bool getDNState(int &state);

	/* Schemes */
	bool setParamScheme(int p_nScheme) SNS_TSA_EXCLUDES(m_objMutex);
	bool getParamScheme(int &out) SNS_TSA_EXCLUDES(m_objMutex);
	bool setParamMode(int p_nMode) SNS_TSA_EXCLUDES(m_objMutex);
	bool getParamMode(int &out) SNS_TSA_EXCLUDES(m_objMutex);
	int flush() SNS_TSA_EXCLUDES(m_objMutex);
	int switch_to(int scheme, bool force = false) SNS_TSA_REQUIRES(m_objMutex);
	int LPR_switch_to(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	int judgeCurScheme(int &nScheme, int &nSchedule) SNS_TSA_REQUIRES(m_objMutex);
	int paramCheck() SNS_TSA_REQUIRES(m_objMutex);
	int sensorThread();

	/* Restore and reset */
	int restore(int p_nKey) SNS_TSA_EXCLUDES(m_objMutex);
	bool restoreAeMode() SNS_TSA_EXCLUDES(m_objMutex);
	bool resetToLastParameters() SNS_TSA_EXCLUDES(m_objMutex);
	bool resetParameters() SNS_TSA_EXCLUDES(m_objMutex);

	/* UI files and ranges */
	std::string getUIStyleFile() SNS_TSA_EXCLUDES(m_objMutex);
	std::string getUILanguageFile(int nLanguageId) SNS_TSA_EXCLUDES(m_objMutex);
	std::string getUICommonFile(int nLanguageId) SNS_TSA_EXCLUDES(m_objMutex);
	bool getSensorParamRange(int p_nCmd, int &p_nDefaultParam, std::string &p_strParamRange);

	/* Direct controls */
	int getSensorType() SNS_TSA_EXCLUDES(m_objMutex);
	int getSensorStatus();
	bool focusFar();
	bool focusNear();
	bool irisUp();
	bool irisDown();
	bool zoomIn();
	bool zoomOut();
	bool getCameraVerInf(std::string &version);
	bool getZoomValue(int &position, int &ratio);
	bool setZoomValue(int position);
	bool setPTZRunState(int state);
	bool setFocusValue(int position);
	bool getFocusValue(int &position);
	bool setFocusMode(int mode);
	bool getFocusMode(int &mode);
	bool getBeaway(int &value) SNS_TSA_EXCLUDES(m_objMutex);
	bool getMirrorValue(int &value) SNS_TSA_EXCLUDES(m_objMutex);
	bool getAFStatistic(u32 &value);
	bool getWDR(int &value);
	bool getCmdExecStatus(int cmd, int &status);
	bool setMirrorMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	bool setDNMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	void setShowWDRFalg(bool show);
	bool getShowWDRFalg(bool &show);
	void setShowBeawayFalg(bool show);
	bool getShowBeawayFalg(bool &show);
	int getSensorZoomFocusParam(SensorZoomFocusParam &param);
	int setSensorZoomFocusParam(SensorZoomFocusParam &param);
	bool getIRSwitch(int &value);
	bool getWhiteSwitch(int &value);
	bool setIRSwitch(int value) SNS_TSA_EXCLUDES(m_objMutex);
	bool setWhiteSwitch(int value) SNS_TSA_EXCLUDES(m_objMutex);
	bool setWhiteMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	bool getWhiteMode(int &mode);
	bool getIrisValue(int &value);
	bool setIrisValue(int value);
	int SensorCheck(std::string &text);
	bool getShutterValue(int &index);
	bool setShutterValue(int index) SNS_TSA_EXCLUDES(m_objMutex);
	bool shutterUp() SNS_TSA_EXCLUDES(m_objMutex);
	bool shutterDown() SNS_TSA_EXCLUDES(m_objMutex);

private:
	friend class ISensorControllerTestAccess;

	/// For the analysis only: from here to the end of the calling scope this thread has the
	/// state that m_objMutex guards to itself without taking it. Each call says why.
	void ownsStateWithoutLock() const SNS_TSA_ASSERT_CAPABILITY(m_objMutex) { }

	bool testFlag(u32 bits) const { return (m_nFlags.load() & bits) != 0; }
	void setFlag(u32 bits) { m_nFlags.fetch_or(bits); }
	void clearFlag(u32 bits) { m_nFlags.fetch_and(~bits); }
	/// The zoom/focus lock, read under its own small lock.
	bool zoomFocusLocked() const;

	/* Steps of init, the scheme rules and reset */
	void loadFactorySet() SNS_TSA_REQUIRES(m_objMutex);
	void checkParameterVersion();
	void loadSchemeFiles() SNS_TSA_REQUIRES(m_objMutex);
	void takeSchemeMode() SNS_TSA_REQUIRES(m_objMutex);
	void buildKeyCmdMap();
	void checkVideoStreams(const MachineInfo &info);
	std::string schemeFileName(int scheme) const;
	bool isUserScheme(int scheme) const;
	/// One field of a day/night record and the key that fills it.
	struct RecordField {
		u32 key;
		u32 *field;
	};
	/// Fills the field of \a ownKey from the applied value and every other field from
	/// \a scheme's cache.
	void fillRecord(int scheme, std::span<const RecordField> fields, u32 ownKey,
			const void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Applies a channel 2 key that bypasses the map; false when \a entry is not one.
	bool applyThermalKey(KeyVal &entry) SNS_TSA_REQUIRES(m_objMutex);
	/// Switches off the light of \a key, which the ISP reports on.
	bool switchOffSeenOn(int key) SNS_TSA_EXCLUDES(m_objMutex);
	/// True when \a scheme has an array; otherwise a failed check and false.
	bool canSwitchTo(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	/// Makes \a scheme current and remembers the scheme left.
	void enterScheme(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	void runDayNightRule();
	void runScheduleRule();
	ModuleConfigure moduleForReset();

	SysConfig m_stSysConf;
	int m_nCameraID;
	KRMutex m_objMutex;
	std::unique_ptr<GThread> m_pSensorThread;
	std::atomic<int> m_nLastScheme;
	std::atomic<int> m_nCurScheme;
	std::atomic<int> m_nParamMode;
	/// Table of nSchemeSum + 1 arrays, pointing into m_pSchemeBlock.
	std::unique_ptr<KeyVal *[]> m_ppUserKeyVal;
	std::unique_ptr<KeyVal[]> m_pSchemeBlock;
	std::unique_ptr<KeyVal[]> m_pstKeyValTmp SNS_TSA_GUARDED_BY(m_objMutex);
	/// The factory set: the last array of m_ppUserKeyVal once init has run.
	KeyVal *m_pFctKeyVal;
	u32 m_nKeyValSum;
	std::unique_ptr<KeyVal[]> m_pWorkKeyVal SNS_TSA_GUARDED_BY(m_objMutex);
	std::unique_ptr<keycmd[]> m_pKeyCmdMap;
	u32 m_nVersion;
	VideoStreamModule *m_pVideoStreamModule;
	MachineInfo m_objMachineInfo;
	std::atomic<u32> m_nFlags;
	u32 m_nKeyCmdNum;
	int m_nLastSchedule SNS_TSA_GUARDED_BY(m_objMutex);
	std::atomic<bool> m_bLprDevice;
	std::atomic<bool> m_bShowWDRFalg;
	std::atomic<bool> m_bScheduleMode;
	std::atomic<bool> m_bDayNightMode;
	SensorZoomFocusParam m_objZoomFocusParam;
	mutable std::mutex m_zoomFocusMutex; ///< guards m_objZoomFocusParam
};

/* Beaway switch shared by every controller of the process. */
SNS_EXPORT extern bool g_bShoWBeawayFalg;
SNS_EXPORT void setshowBeawayFalg(bool show);
SNS_EXPORT bool getshowBeawayFalg();
