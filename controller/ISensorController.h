// The image-sensor controller of one video channel.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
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
	int setParameters(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave);
	int setParameter(int p_nKey, int p_nVal, bool p_bSave);
	int setParameters(const std::string &p_Parameters, bool p_bSave);
	bool parseSensorParameter(const std::string &text, std::vector<std::string> &items);
	bool getParameter(int p_nKey, int &p_nVal);
	bool getParameters(const std::string &p_strIds, std::string &out);
	bool getAllParameters(std::string &out);

	/* Value cache */
	int setKeyValToCache(u32 scheme, u32 key, u32 value, bool force);
	int getKeyValFromCache(u32 scheme, u32 key, u32 &value);
	bool isKeyValSame(const KeyVal &record);

	/* Key-command map and handlers */
	int findFromKeyCmdMap(const keycmd *map, u32 key, keycmd &row);
	int doIaCmd(u32 cmd, u32 dir, void *val);
	int doIaCmd_User(u32 cmd, u32 dir, void *val);
	int doHwdr(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doImageAdjust(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doDIS(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doMirror(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doBeaway(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doDNThr(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int doDNTime(u32 p_nKey, u32 p_nDir, void *p_pVal);
	int notifyToVideo(int code, int value);
	bool getDNState(int &state);

	/* Schemes */
	bool setParamScheme(int p_nScheme);
	bool getParamScheme(int &out);
	bool setParamMode(int p_nMode);
	bool getParamMode(int &out);
	int flush();
	int switch_to(int scheme, bool force = false);
	int LPR_switch_to(int scheme);
	int judgeCurScheme(int &nScheme, int &nSchedule);
	int paramCheck();
	int sensorThread();

	/* Restore and reset */
	int restore(int p_nKey);
	bool restoreAeMode();
	bool resetToLastParameters();
	bool resetParameters();

	/* UI files and ranges */
	std::string getUIStyleFile();
	std::string getUILanguageFile(int nLanguageId);
	std::string getUICommonFile(int nLanguageId);
	bool getSensorParamRange(int p_nCmd, int &p_nDefaultParam, std::string &p_strParamRange);

	/* Direct controls */
	int getSensorType();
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
	bool getBeaway(int &value);
	bool getMirrorValue(int &value);
	bool getAFStatistic(u32 &value);
	bool getWDR(int &value);
	bool getCmdExecStatus(int cmd, int &status);
	bool setMirrorMode(int mode);
	bool setDNMode(int mode);
	void setShowWDRFalg(bool show);
	bool getShowWDRFalg(bool &show);
	void setShowBeawayFalg(bool show);
	bool getShowBeawayFalg(bool &show);
	int getSensorZoomFocusParam(SensorZoomFocusParam &param);
	int setSensorZoomFocusParam(SensorZoomFocusParam &param);
	bool getIRSwitch(int &value);
	bool getWhiteSwitch(int &value);
	bool setIRSwitch(int value);
	bool setWhiteSwitch(int value);
	bool setWhiteMode(int mode);
	bool getWhiteMode(int &mode);
	bool getIrisValue(int &value);
	bool setIrisValue(int value);
	int SensorCheck(std::string &text);
	bool getShutterValue(int &index);
	bool setShutterValue(int index);
	bool shutterUp();
	bool shutterDown();

private:
	friend class ISensorControllerTestAccess;

	bool testFlag(u32 bits) const { return (m_nFlags.load() & bits) != 0; }
	void setFlag(u32 bits) { m_nFlags.fetch_or(bits); }
	void clearFlag(u32 bits) { m_nFlags.fetch_and(~bits); }
	/// The zoom/focus lock, read under its own small lock.
	bool zoomFocusLocked() const;

	/* Steps of init, the scheme rules and reset */
	void loadFactorySet();
	void checkParameterVersion();
	void loadSchemeFiles();
	void takeSchemeMode();
	void buildKeyCmdMap();
	void checkVideoStreams(const MachineInfo &info);
	std::string schemeFileName(int scheme) const;
	bool isUserScheme(int scheme) const;
	/// Checks \a scheme, sets switching_flag and makes it current; false when it has no array.
	bool beginSwitch(int scheme);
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
	std::unique_ptr<KeyVal[]> m_pstKeyValTmp;
	/// The factory set: the last array of m_ppUserKeyVal once init has run.
	KeyVal *m_pFctKeyVal;
	u32 m_nKeyValSum;
	std::unique_ptr<KeyVal[]> m_pWorkKeyVal;
	std::unique_ptr<keycmd[]> m_pKeyCmdMap;
	u32 m_nVersion;
	VideoStreamModule *m_pVideoStreamModule;
	MachineInfo m_objMachineInfo;
	std::atomic<u32> m_nFlags;
	u32 m_nKeyCmdNum;
	int m_nLastSchedule;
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
