// Construction, channel and stream module of the controller.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <cstring>
#include <string>

#include "controller/KRMutexManager.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "platform/GThread.h"
#include "platform/function.h"

namespace {

} // namespace

ISensorController::ISensorController()
	: m_bStyleTextIsPrint(false), m_nModuleId(0), m_nCameraID(1), m_nLastScheme(-1),
	  m_nCurScheme(-1), m_nParamMode(1), m_pFctKeyVal(nullptr), m_nKeyValSum(0), m_nVersion(8),
	  m_pVideoStreamModule(nullptr), m_nFlags(0), m_nKeyCmdNum(150), m_nLastSchedule(255),
	  m_nRevertRefusals(0), m_bLprDevice(false), m_bShowWDRFalg(true), m_bScheduleMode(false),
	  m_bDayNightMode(false)
{
	std::memset(&m_stSysConf, 0, sizeof(m_stSysConf));

	function<int> body(bind(&ISensorController::schemeThreadPass, this));
	{
		function<int> bodyCopy(body);
		std::string name("SensorThread");
		function<int> onStart(&GThread::emptyFun);
		function<int> onStop(&GThread::emptyFun);
		m_pSensorThread = std::make_unique<GThread>(bodyCopy, name, onStart, onStop);
	}

	m_nFlags = 0;
	SystemInfoParser::parseMachineInfo(kMachineInfoFile, m_objMachineInfo);
}

ISensorController::~ISensorController()
{
	// A host that skipped uinit would leave the configuration's style texts behind.
	uinit();
	if (m_pSensorThread) {
		m_pSensorThread->stop();
		m_pSensorThread.reset();
	}
}

void ISensorController::setChannelID(int channel)
{
	// The running controller's files, IA channel and style are the channel's that init
	// set up, and its threads read the channel unlocked: refuse a change until uinit.
	if (testFlag(inited_flag | initializing_flag)) {
		SNS_CHECK_T(false, "0 == m_nFlags.inited_flag", "setChannelID(%d) after init\n",
			    channel);
		return;
	}
	m_nCameraID = channel;
	if (m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE)
		m_nCameraID = 2;
}

void ISensorController::setVideoStreamModule(VideoStreamModule *const module)
{
	// Once this returns, no notification reaches the module replaced.
	SNS_LOCK_SCOPE(m_objMutex);
	m_pVideoStreamModule = module;
}

void ISensorController::printDebugMsg()
{
}

bool ISensorController::lensLocked(u32 cmd) const
{
	if (cmd < KEY_AUTO_FOCUS_MODE || cmd > KEY_LENS_RESET)
		return false;
	std::lock_guard<std::mutex> lock(m_zoomFocusMutex);
	return m_objZoomFocusParam.getLockZoomFocusEnable();
}

int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam &param)
{
	std::lock_guard<std::mutex> lock(m_zoomFocusMutex);
	param = m_objZoomFocusParam;
	return SNS_SUCCESS;
}

int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam &param)
{
	std::lock_guard<std::mutex> lock(m_zoomFocusMutex);
	m_objZoomFocusParam = param;
	return SNS_SUCCESS;
}
