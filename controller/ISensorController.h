// The image-sensor controller of one video channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "config/BeawaySwitch.h"
#include "config/SysConfig.h"
#include "controller/KeyPositions.h"
#include "controller/LockOwner.h"
#include "controller/OffRecordKeys.h"
#include "platform/KRMutex.h"
#include "platform/KeyVal.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "platform/SensorTypes.h"
#include "platform/SensorZoomFocusParam.h"

class GThread;
class ISensorController;
struct MergedStyle;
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
/// SNS_FLUSH_NOT_WRITTEN when the scheme's file could not be replaced durably (full
/// or read-only flash, a directory in the way, an I/O error): the file keeps its old
/// content, or the new one when only the directory sync failed, and the values stay
/// in memory for the next flush.
constexpr int SNS_FLUSH_NOT_WRITTEN = 508;
/// flush and the text form of setParameters when the style gave no parameters (a missing
/// or unusable style): there is nothing to apply, record or save.
constexpr int SNS_NO_PARAMETERS = 509;

class SNS_EXPORT ISensorController
{
public:
	/// Defaults, the machine information and the "SensorThread" object (not started). No lock.
	ISensorController();
	/// Runs uinit when the host skipped it, then stops and deletes the thread. No lock.
	~ISensorController();
	/// Not copyable: one controller per channel owns its arrays and thread.
	ISensorController(const ISensorController &) = delete;
	ISensorController &operator=(const ISensorController &) = delete;

	/* Lifecycle */
	/// Sets the camera id (2 on a double-sensor thermal device). Before init; no lock.
	void setChannelID(int channel);
	/// Sets the host's stream module, not owned. Takes the lock: notifications, the
	/// scheme thread's too, read the module under it.
	void setVideoStreamModule(VideoStreamModule *const module) SNS_TSA_EXCLUDES(m_objMutex);
	/// Does nothing. No lock.
	void printDebugMsg();
	/// Loads configuration, factory set and schemes, builds the map, applies scheme 0 without
	/// a mode and starts the thread; true, also when a step failed or on a second call.
	/// Before the host shares the controller (no lock) or under resetParameters' lock.
	bool init(const ModuleConfigure &p_objModuleConfigure);
	/// Stops the thread and releases the arrays, the map and the configuration; nothing
	/// before init. When no other operation runs (no lock) or under resetParameters' lock.
	void uinit();

	/* Parameters */
	/// Applies \a p_nKeyValNum pairs (recording them with \a p_bSave, skipping recorded ones);
	/// 0, or the negated key whose handler failed. Lock held.
	int setParameters(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave)
		SNS_TSA_REQUIRES(m_objMutex);
	/// Applies one pair as setParameters; 0 or the negated key. Takes the lock.
	int setParameter(int p_nKey, int p_nVal, bool p_bSave) SNS_TSA_EXCLUDES(m_objMutex);
	/// Applies a pair text "(k,v)..."; 0, -1 for a text with too many pairs, the negated
	/// key, or SNS_NO_PARAMETERS without a layout. Takes the lock.
	int setParameters(const std::string &p_Parameters, bool p_bSave)
		SNS_TSA_EXCLUDES(m_objMutex);
	/// Splits a key list text "(a,b,...)" into \a items; false when it is no such text. No
	/// lock.
	bool parseSensorParameter(const std::string &text, std::vector<std::string> &items);
	/// The current scheme's value of \a p_nKey, else the ISP's; false when neither. Takes the
	/// lock, except on a thread that already holds it (a stream module's notification sent
	/// from inside setParameters), which reads the current scheme's cache directly: there a
	/// key being set still reads as recorded before the change.
	bool getParameter(int p_nKey, int &p_nVal);
	/// The pair text of the keys in the list text \a p_strIds; false for a bad list. Takes the
	/// lock once per key.
	bool getParameters(const std::string &p_strIds, std::string &out)
		SNS_TSA_EXCLUDES(m_objMutex);
	/// The pair text of the current scheme, corrected into the ISP's ranges; false without a
	/// scheme. Takes the lock.
	bool getAllParameters(std::string &out) SNS_TSA_EXCLUDES(m_objMutex);

	/* Value cache */
	/// Records \a value of \a key in \a scheme (the factory set only with \a force); the
	/// entry's index, -1 when absent, -2 for a refused scheme. Lock held.
	int setKeyValToCache(u32 scheme, u32 key, u32 value, bool force)
		SNS_TSA_REQUIRES(m_objMutex);
	/// Reads \a key's value of \a scheme into \a value; the entry's index or -1. Lock held.
	int getKeyValFromCache(u32 scheme, u32 key, u32 &value) SNS_TSA_REQUIRES(m_objMutex);
	/// True when the scheme in effect (the one left, while switching) is a user scheme and
	/// records \a record's value. Lock held.
	bool isKeyValSame(const KeyVal &record) SNS_TSA_REQUIRES(m_objMutex);

	/* Key-command map and handlers */
	/// Copies the row of \a key into \a row; its index, or -1. The map is read-only; no lock.
	int findFromKeyCmdMap(const keycmd *map, u32 key, keycmd &row);
	/// Sends one IA command on this channel (not a lens command while zoom/focus is locked);
	/// the IA result. No lock of its own: callers' lock or none.
	int doIaCmd(u32 cmd, u32 dir, void *val);
	/// doIaCmd, or 0 without sending while the controller is busy. Lock held.
	int doIaCmd_User(u32 cmd, u32 dir, void *val) SNS_TSA_REQUIRES(m_objMutex);
	/// WDR mode, bracketed by notifications (0 without the WDR control); the notification's
	/// result. Lock held.
	int doHwdr(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Image offset: sends, then notifies the stream module; the notification's result. Lock
	/// held.
	int doImageAdjust(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Anti-shake: notifies, then sends; the IA result. Lock held.
	int doDIS(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Panorama tuning: only notifies the stream module; 0. Lock held.
	int doIaCmd_PanoTuning(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Mirror combined with the cached beaway value, notified and sent; the IA result. Lock
	/// held.
	int doMirror(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Beaway combined with the cached mirror value, notified and sent; the IA result. Lock
	/// held.
	int doBeaway(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Day/night thresholds as one record filled from the cache; the IA result. While
	/// reverting a refusal answers 0, leaves the value in effect in the entry and counts
	/// it in m_nRevertRefusals. Lock held.
	int doDNThr(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Day/night times as one record filled from the cache; the IA result. Lock held.
	int doDNTime(u32 p_nKey, u32 p_nDir, void *p_pVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Tells the stream module that \a code has \a value; its result, 0 without a module.
	/// No lock of its own.
	int notifyToVideo(int code, int value);
	/// The ISP's day/night state into \a state; false when the query failed. No lock.
	bool getDNState(int &state);

	/* Schemes */
	/// Waits while busy, then switches to \a p_nScheme; false out of range or without
	/// schemes (before init, after uinit). Takes the lock.
	bool setParamScheme(int p_nScheme) SNS_TSA_EXCLUDES(m_objMutex);
	/// The current scheme (-1 before init); true. Takes the lock.
	bool getParamScheme(int &out) SNS_TSA_EXCLUDES(m_objMutex);
	/// Waits while busy, then sets the automation mode (0 off, 1 on); true. Takes the lock.
	bool setParamMode(int p_nMode) SNS_TSA_EXCLUDES(m_objMutex);
	/// The automation mode; true. Takes the lock.
	bool getParamMode(int &out) SNS_TSA_EXCLUDES(m_objMutex);
	/// Saves the current user scheme to its file; 0, a window error (505 to 507),
	/// SNS_FLUSH_NOT_WRITTEN when the file was not replaced, or SNS_NO_PARAMETERS without a
	/// layout. Takes the lock.
	int flush() SNS_TSA_EXCLUDES(m_objMutex);
	/// Makes \a scheme current and applies its array (every entry with \a force); 0. Lock
	/// held, except for init's first switch.
	int switch_to(int scheme, bool force = false) SNS_TSA_REQUIRES(m_objMutex);
	/// switch_to for an LPR device: day/night mode sent as 0, nothing recorded; 0. Lock held.
	int LPR_switch_to(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	/// The user scheme whose window holds the time into \a nScheme (else 0), \a nSchedule 1
	/// when one does; 0. Lock held.
	int judgeCurScheme(int &nScheme, int &nSchedule) SNS_TSA_REQUIRES(m_objMutex);
	/// Checks the current scheme's window; 0, or 505/506/507 for a bad start, end or an empty
	/// window. Lock held.
	int paramCheck() SNS_TSA_REQUIRES(m_objMutex);
	/// One automation pass (waits a second unless resetting); 0. Only tries the lock, and
	/// takes nothing while a busy bit is set.
	int sensorThread();

	/* Restore and reset */
	/// Reapplies the current scheme's value of \a p_nKey without recording it; 0, -1 for a
	/// key not in the scheme, or the negated key. Takes the lock.
	int restore(int p_nKey) SNS_TSA_EXCLUDES(m_objMutex);
	/// Restores the exposure and auto-focus modes; true when both were applied. Takes the
	/// lock twice.
	bool restoreAeMode() SNS_TSA_EXCLUDES(m_objMutex);
	/// Reapplies the current scheme's saved file; true when a whole file was applied or there
	/// is no user scheme. Takes the lock.
	bool resetToLastParameters() SNS_TSA_EXCLUDES(m_objMutex);
	/// Factory reset: applies the factory set, deletes the parameter files of every channel,
	/// runs uinit and init again; false, with the file named in the error log, when a
	/// parameter file survived the deletion or a scheme file could not be written again, and
	/// false without doing anything before init or after uinit. Takes the lock.
	bool resetParameters() SNS_TSA_EXCLUDES(m_objMutex);

	/* UI files and ranges */
	/// The UI style adapted to the ISP's ranges; empty without a style. Takes the lock.
	std::string getUIStyleFile() SNS_TSA_EXCLUDES(m_objMutex);
	/// The language file text of \a nLanguageId; empty when unknown. Takes the lock.
	std::string getUILanguageFile(int nLanguageId) SNS_TSA_EXCLUDES(m_objMutex);
	/// The common file text of \a nLanguageId; empty when unknown. Takes the lock.
	std::string getUICommonFile(int nLanguageId) SNS_TSA_EXCLUDES(m_objMutex);
	/// The ISP's default and range text of \a p_nCmd; false when it publishes none. No lock.
	bool getSensorParamRange(int p_nCmd, int &p_nDefaultParam, std::string &p_strParamRange);

	/* Direct controls (the IA calls take no lock unless noted) */
	/// The module id of the configuration. No lock (atomic), so a notification sent from
	/// inside setParameters may ask for it.
	int getSensorType();
	/// 1 when initialised, else 0. No lock.
	int getSensorStatus();
	/// Manual focus mode, then one step far; true when the step was sent. No lock.
	bool focusFar();
	/// Manual focus mode, then one step near; true when the step was sent. No lock.
	bool focusNear();
	/// Manual iris mode, then one step open; true when both were sent. No lock.
	bool irisUp();
	/// Manual iris mode, then one step closed; true when both were sent. No lock.
	bool irisDown();
	/// One zoom step in; true when sent. No lock.
	bool zoomIn();
	/// One zoom step out; true when sent. No lock.
	bool zoomOut();
	/// The ISP's version text; false when the query failed. No lock.
	bool getCameraVerInf(std::string &version);
	/// The zoom motor position and its ratio in thousandths; false when the query failed or
	/// the zoom/focus lock is on. No lock.
	bool getZoomValue(int &position, int &ratio);
	/// Moves the zoom motor to \a position; true when sent. No lock.
	bool setZoomValue(int position);
	/// Tells the ISP whether the PTZ moves; true when sent. No lock.
	bool setPTZRunState(int state);
	/// Moves the focus motor to \a position; true when sent. No lock.
	bool setFocusValue(int position);
	/// The focus motor position; false when the query failed or the zoom/focus lock is on.
	/// No lock.
	bool getFocusValue(int &position);
	/// Sets the auto-focus mode; true when sent. No lock.
	bool setFocusMode(int mode);
	/// The auto-focus mode; false when the query failed or the zoom/focus lock is on. No
	/// lock.
	bool getFocusMode(int &mode);
	/// The beaway value as getParameter: takes the lock, unless this thread holds it (a
	/// notification sent from inside setParameters may ask).
	bool getBeaway(int &value);
	/// The mirror value as getParameter: takes the lock, unless this thread holds it (a
	/// notification sent from inside setParameters may ask).
	bool getMirrorValue(int &value);
	/// The auto-focus statistic; false when the query failed. No lock.
	bool getAFStatistic(u32 &value);
	/// The ISP's WDR mode; false when the query failed. No lock.
	bool getWDR(int &value);
	/// The execution status of \a cmd; false when the query failed, or for a lens command
	/// while the zoom/focus lock is on. No lock.
	bool getCmdExecStatus(int cmd, int &status);
	/// Applies and records the mirror mode, then flushes the current scheme; false when the
	/// mirror was not applied, or was applied and recorded but the file not written (508).
	/// A time window that flush refuses (505 to 507) leaves it applied and unsaved: true.
	/// Takes the lock twice.
	bool setMirrorMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	/// Applies and records the day/night mode; true when applied. Takes the lock.
	bool setDNMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	/// Offers or withdraws the WDR control. No lock (atomic).
	void setShowWDRFalg(bool show);
	/// Whether the WDR control is offered; true. No lock (atomic).
	bool getShowWDRFalg(bool &show);
	/// Sets the process-wide beaway switch. No lock.
	void setShowBeawayFalg(bool show);
	/// The process-wide beaway switch; true. No lock.
	bool getShowBeawayFalg(bool &show);
	/// A copy of the zoom/focus parameters; 0. Takes their own small lock.
	int getSensorZoomFocusParam(SensorZoomFocusParam &param);
	/// Replaces the zoom/focus parameters; 0. Takes their own small lock.
	int setSensorZoomFocusParam(SensorZoomFocusParam &param);
	/// The ISP's infrared switch; false when the query failed. No lock.
	bool getIRSwitch(int &value);
	/// The ISP's white light switch; false when the query failed. No lock.
	bool getWhiteSwitch(int &value);
	/// Sets the infrared switch, switching the white light off first when turning it on;
	/// true when applied. Takes the lock per step.
	bool setIRSwitch(int value) SNS_TSA_EXCLUDES(m_objMutex);
	/// Sets the white light switch, switching the infrared off first when turning it on;
	/// true when applied. Takes the lock per step.
	bool setWhiteSwitch(int value) SNS_TSA_EXCLUDES(m_objMutex);
	/// Applies and records the white light mode; true when applied. Takes the lock.
	bool setWhiteMode(int mode) SNS_TSA_EXCLUDES(m_objMutex);
	/// The ISP's white light mode; false when the query failed. No lock.
	bool getWhiteMode(int &mode);
	/// The iris position; false when the query failed. No lock.
	bool getIrisValue(int &value);
	/// Manual iris mode, then the position clamped into range; true when both were sent.
	/// No lock.
	bool setIrisValue(int value);
	/// Sends the sensor test record of \a text "(a,b,c)", a read's result back into \a text;
	/// the IA result, 0 for a bad text. No lock.
	int SensorCheck(std::string &text);
	/// The current shutter value's position in the ISP's list; false when not found. No lock.
	bool getShutterValue(int &index);
	/// Applies and records the shutter value at \a index of the list; false out of range.
	/// Takes the lock.
	bool setShutterValue(int index) SNS_TSA_EXCLUDES(m_objMutex);
	/// One position up the shutter list, staying at its end; true when applied. Takes the
	/// lock.
	bool shutterUp() SNS_TSA_EXCLUDES(m_objMutex);
	/// One position down the shutter list, staying at its start; true when applied. Takes
	/// the lock.
	bool shutterDown() SNS_TSA_EXCLUDES(m_objMutex);

private:
	friend class ISensorControllerTestAccess;

	/// For the analysis only: from here to the end of the calling scope this thread has the
	/// state that m_objMutex guards to itself without taking it. Each call says why.
	void ownsStateWithoutLock() const SNS_TSA_ASSERT_CAPABILITY(m_objMutex) { }
	/// True when this thread holds m_objMutex through a lock scope of the controller.
	bool lockHeldByThisThread() const { return m_lockOwner.isThisThread(); }
	/// For the analysis, after lockHeldByThisThread answered true: m_objMutex is held here.
	void assumeLockHeld() const SNS_TSA_ASSERT_CAPABILITY(m_objMutex) { }
	/// The steps of getParameter, with the lock held.
	bool readParameter(int p_nKey, int &p_nVal) SNS_TSA_REQUIRES(m_objMutex);
	/// Runs \a handler for the one value \a value, whatever record the command takes or
	/// fills: it gets a zeroed record as large as the largest IA record, \a value in its first
	/// field, and \a value takes that field back. The handler's result.
	int callWithValue(SensorHandler handler, u32 cmd, u32 dir, u32 &value)
		SNS_TSA_REQUIRES(m_objMutex);

	bool testFlag(u32 bits) const { return (m_nFlags.load() & bits) != 0; }
	void setFlag(u32 bits) { m_nFlags.fetch_or(bits); }
	void clearFlag(u32 bits) { m_nFlags.fetch_and(~bits); }
	/// True when the zoom/focus lock, read under its own small lock, keeps \a cmd (a
	/// focus, zoom or lens command) from the IA library.
	bool lensLocked(u32 cmd) const;

	/* Steps of init, the scheme rules and reset */
	/// The factory set from the merged style: \a merged's document when the merge
	/// handed one on (it is adapted in place), else a parse of the style text.
	void loadFactorySet(MergedStyle &merged) SNS_TSA_REQUIRES(m_objMutex);
	/// The version check; true when the stamp holds m_nVersion afterwards.
	bool checkParameterVersion();
	void loadSchemeFiles() SNS_TSA_REQUIRES(m_objMutex);
	/// Puts the defaults of user scheme \a s into its array and writes them to \a path, its
	/// missing file; true when the file durably holds them.
	bool createSchemeFile(u32 s, std::string &path) SNS_TSA_REQUIRES(m_objMutex);
	void takeSchemeMode() SNS_TSA_REQUIRES(m_objMutex);
	void buildKeyCmdMap();
	void checkVideoStreams(const MachineInfo &info);
	std::string schemeFileName(int scheme) const;
	bool isUserScheme(int scheme) const SNS_TSA_REQUIRES(m_objMutex);
	/// The array of \a scheme (the factory set at nSchemeSum); null before init or out of
	/// range. Its contents change under m_objMutex only.
	KeyVal *schemeArray(u32 scheme) const SNS_TSA_REQUIRES(m_objMutex);
	/// The index of the first entry of \a key in the scheme array \a array, or -1.
	int cacheIndexOf(const KeyVal *array, u32 key) const;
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
	/// setParameter's work, traced as setParameter. Lock held.
	int setOneParameter(int p_nKey, int p_nVal, bool p_bSave) SNS_TSA_REQUIRES(m_objMutex);
	/// Switches off the light of \a key, which the ISP reports on.
	bool switchOffSeenOn(int key) SNS_TSA_EXCLUDES(m_objMutex);
	/// Sets IA command \a key to \a value past the cache, without the controller's lock,
	/// and takes the key off record; the IA result.
	int setPastCache(u32 key, int value);
	/// True when \a scheme has an array; otherwise a failed check and false.
	bool canSwitchTo(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	/// Makes \a scheme current and remembers the scheme left.
	void enterScheme(int scheme) SNS_TSA_REQUIRES(m_objMutex);
	/// setParameters that also gives the index of the entry it stopped at (\a p_nKeyValNum
	/// when none failed).
	int applyList(KeyVal *p_pKeyval, u32 p_nKeyValNum, bool p_bSave, u32 &stopped)
		SNS_TSA_REQUIRES(m_objMutex);
	/// Applies \a list, the array of \a scheme just entered or a copy of it, as a switch:
	/// a refused entry does not end it, and the scheme then records the value in effect
	/// for that key, so the next set or switch sends the value again. The first refusal's
	/// result, or 0.
	int applySwitch(int scheme, KeyVal *list, bool save) SNS_TSA_REQUIRES(m_objMutex);
	/// Notes that the ISP took \a entry, applied with \a save as the list form applies it;
	/// \a marksBefore is m_offRecord.marks() before the send.
	void noteSent(const KeyVal &entry, bool save, std::uint64_t marksBefore)
		SNS_TSA_REQUIRES(m_objMutex);
	/// Records in \a scheme the value of \a key that the scheme left records, if any; a
	/// key the scheme left does not vouch for (no user scheme) is off record.
	void keepValueInEffect(int scheme, u32 key) SNS_TSA_REQUIRES(m_objMutex);
	/// The scheme thread's pass: waits its second even while a reset runs, so the thread
	/// never spins beside the reset; then the rules as sensorThread runs them.
	int schemeThreadPass();
	/// The rules of one pass, after its wait; 0.
	int runAutomationRules();
	/// Scheme 1 by night, scheme 0 by day and wherever there is no scheme 1.
	int dayNightScheme(bool night) const SNS_TSA_REQUIRES(m_objMutex);
	/// Whether a rule follows \a state, as getDNState gave it with \a read; false when the
	/// query failed and the scheme in effect is one the state chose, which then stays.
	/// Otherwise a failed query gives day.
	bool dayNightToFollow(bool read, int &state) const SNS_TSA_REQUIRES(m_objMutex);
	void runDayNightRule();
	void runScheduleRule();
	ModuleConfigure moduleForReset() SNS_TSA_REQUIRES(m_objMutex);
	/// True when every user scheme's file holds a whole scheme on the flash (its directory
	/// synced): written so by init, or found so; each other one is logged.
	bool schemeFilesWritten() SNS_TSA_REQUIRES(m_objMutex);

	/// The configuration record, the style text included.
	SysConfig m_stSysConf SNS_TSA_GUARDED_BY(m_objMutex);
	/// m_stSysConf's style text is the merged document as the library printed it.
	bool m_bStyleTextIsPrint;
	/// The module id of m_stSysConf, read without the lock (a notification
	/// sent from inside setParameters may ask for it).
	std::atomic<int> m_nModuleId;
	int m_nCameraID;
	KRMutex m_objMutex;
	/// The thread in a lock scope of m_objMutex, if any.
	LockOwner m_lockOwner;
	std::unique_ptr<GThread> m_pSensorThread;
	std::atomic<int> m_nLastScheme;
	std::atomic<int> m_nCurScheme;
	std::atomic<int> m_nParamMode;
	/// Table of nSchemeSum + 1 arrays, pointing into m_pSchemeBlock.
	std::unique_ptr<KeyVal *[]> m_ppUserKeyVal SNS_TSA_GUARDED_BY(m_objMutex);
	std::unique_ptr<KeyVal[]> m_pSchemeBlock SNS_TSA_GUARDED_BY(m_objMutex);
	std::unique_ptr<KeyVal[]> m_pstKeyValTmp SNS_TSA_GUARDED_BY(m_objMutex);
	/// By user scheme: its file was missing and the last init wrote it durably.
	std::vector<bool> m_vecSchemeCreated SNS_TSA_GUARDED_BY(m_objMutex);
	/// The factory set: the last array of m_ppUserKeyVal once init has run.
	KeyVal *m_pFctKeyVal SNS_TSA_GUARDED_BY(m_objMutex);
	u32 m_nKeyValSum;
	std::unique_ptr<KeyVal[]> m_pWorkKeyVal SNS_TSA_GUARDED_BY(m_objMutex);
	OffRecordKeys m_offRecord;
	std::unique_ptr<keycmd[]> m_pKeyCmdMap;
	/// Rows of m_pKeyCmdMap and entries of the scheme arrays (one layout) by key, as
	/// init built them.
	KeyPositions m_mapPositions;
	KeyPositions m_cachePositions;
	u32 m_nVersion;
	VideoStreamModule *m_pVideoStreamModule;
	MachineInfo m_objMachineInfo;
	std::atomic<u32> m_nFlags;
	/// The rows findFromKeyCmdMap scans: 150 until init first builds the map (no map then),
	/// the map's row count (138) from then on. The map's room and init's factory and work
	/// buffers are kKeyCmdCapacity (150) at every init.
	u32 m_nKeyCmdNum;
	int m_nLastSchedule SNS_TSA_GUARDED_BY(m_objMutex);
	/// Values the ISP refused while resetToLastParameters went on past them.
	u32 m_nRevertRefusals SNS_TSA_GUARDED_BY(m_objMutex);
	std::atomic<bool> m_bLprDevice;
	std::atomic<bool> m_bShowWDRFalg;
	std::atomic<bool> m_bScheduleMode;
	std::atomic<bool> m_bDayNightMode;
	SensorZoomFocusParam m_objZoomFocusParam;
	mutable std::mutex m_zoomFocusMutex; ///< guards m_objZoomFocusParam
};
