// Infrared and white light with their interlock, and the day/night mode.
#include "controller/ISensorController.h"

#include "controller/KRMutexManager.h"
#include "keyval/SensorKeys.h"
#include "platform/ia.h"

namespace {

constexpr int kLightOn = 1;
constexpr int kLightOff = 0;

} // namespace

/// Switches off the light of \a key, which the ISP reports on. When the cache
/// already records it off (the ISP switched it on by itself), the recorded send
/// would be skipped as in effect, so the command is then sent without recording.
bool ISensorController::switchOffSeenOn(int key)
{
	SNS_LOCK_SCOPE(m_objMutex);
	const KeyVal off = { static_cast<u32>(key), static_cast<u32>(kLightOff) };
	return setOneParameter(key, kLightOff, !isKeyValSame(off)) == SNS_SUCCESS;
}

bool ISensorController::getIRSwitch(int &value)
{
	return doIaCmd(KEY_IR_SWITCH, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::getWhiteSwitch(int &value)
{
	return doIaCmd(IA_CMD_WHITE_SWITCH, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::setIRSwitch(int value)
{
	if (value == kLightOn) {
		int white = 0;
		if (!getWhiteSwitch(white))
			return false;
		if (white == kLightOn && !switchOffSeenOn(KEY_WHITE_SWITCH))
			return false;
	}
	return setParameter(KEY_IR_SWITCH, value, true) == SNS_SUCCESS;
}

bool ISensorController::setWhiteSwitch(int value)
{
	if (value == kLightOn) {
		int infrared = 0;
		if (!getIRSwitch(infrared))
			return false;
		if (infrared == kLightOn && !switchOffSeenOn(KEY_IR_SWITCH))
			return false;
	}
	return setParameter(KEY_WHITE_SWITCH, value, true) == SNS_SUCCESS;
}

bool ISensorController::setWhiteMode(int mode)
{
	return setParameter(KEY_WHITE_MODE, mode, true) == SNS_SUCCESS;
}

bool ISensorController::getWhiteMode(int &mode)
{
	return doIaCmd(IA_CMD_WHITE_MODE, IA_CMD_OPT_GET, &mode) == SNS_SUCCESS;
}

bool ISensorController::setDNMode(int mode)
{
	return setParameter(KEY_DN_MODE, mode, true) == SNS_SUCCESS;
}
