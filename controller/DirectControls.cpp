// Sensor identity and status, version text, mirror, WDR and beaway switches,
// execution status and the sensor test command.
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/DecimalInt.h"
#include "diag/SensorTrace.h"
#include "keyval/SensorKeys.h"
#include "platform/ia.h"

namespace {

constexpr std::size_t kVersionTextSize = 50;

/// Second field of a test text that asks for a read.
constexpr int kSensorCheckRead = 2;

/// Fields of a test command: three from the text, then the result slot.
struct SensorCheckRecord {
	int32_t field[3];
	int32_t result;
};

} // namespace

int ISensorController::getSensorType()
{
	return m_nModuleId.load();
}

int ISensorController::getSensorStatus()
{
	return testFlag(inited_flag) ? 1 : 0;
}

bool ISensorController::getCameraVerInf(std::string &version)
{
	char text[kVersionTextSize];
	std::memset(text, 0, sizeof(text));
	if (doIaCmd(IA_CMD_VERSION_GET, IA_CMD_OPT_GET, text) != SNS_SUCCESS)
		return false;
	version.assign(text, strnlen(text, sizeof(text)));
	return true;
}

bool ISensorController::getBeaway(int &value)
{
	return getParameter(KEY_BEAWAY, value);
}

bool ISensorController::getMirrorValue(int &value)
{
	return getParameter(KEY_MIRROR, value);
}

bool ISensorController::setMirrorMode(int mode)
{
	// The mirror is saved at once: a scheme file left unwritten is a failure.
	if (setParameter(KEY_MIRROR, mode, true) != SNS_SUCCESS)
		return false;
	return flush() != SNS_FLUSH_NOT_WRITTEN;
}

bool ISensorController::getWDR(int &value)
{
	return doIaCmd(KEY_WDR_MODE, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

void ISensorController::setShowWDRFalg(bool show)
{
	m_bShowWDRFalg = show;
}

bool ISensorController::getShowWDRFalg(bool &show)
{
	show = m_bShowWDRFalg;
	return true;
}

void ISensorController::setShowBeawayFalg(bool show)
{
	setshowBeawayFalg(show);
}

bool ISensorController::getShowBeawayFalg(bool &show)
{
	show = getshowBeawayFalg();
	return true;
}

bool ISensorController::getCmdExecStatus(int cmd, int &status)
{
	// The lock answers a lens command's query without a status.
	if (lensLocked(static_cast<u32>(cmd)))
		return false;
	if (doIaCmd(static_cast<u32>(cmd), IA_CMD_OPT_EXEC_STATUS, &status) != SNS_SUCCESS)
		return false;
	SNS_DBG("=================  get exec status cmd(0x%x)       value(%d)   "
		"======================\n",
		cmd, status);
	return true;
}

int ISensorController::SensorCheck(std::string &text)
{
	std::vector<std::string> items;
	SensorCheckRecord record{};
	// Fewer than three fields, or one beyond 32 bits, cannot fill the record.
	bool filled = parseSensorParameter(text, items) && items.size() >= 3;
	for (size_t i = 0; filled && i < 3; ++i)
		filled = decimalInt(items[i].c_str(), record.field[i]);
	if (!filled) {
		printf("%s%d getParameters fail p_strIds = %s \n", SNS_SOURCE_UNIT, __LINE__,
		       text.c_str());
		return 0;
	}
	const bool read = record.field[1] == kSensorCheckRead;
	const int ret = ia_ioctrl_v2(m_nCameraID - 1, IA_CMD_SENSOR_CHECK,
				     read ? IA_CMD_OPT_GET : IA_CMD_OPT_SET, &record);
	if (read)
		text = std::to_string(record.result);
	return ret;
}
