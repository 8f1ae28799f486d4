// Infrared and white light with their interlock, and the day/night mode.
#include "controller/ISensorController.h"

#include "platform/ia.h"

namespace {

constexpr int kKeyDnMode = 144;
constexpr int kKeyIrSwitch = 160;
constexpr int kKeyWhiteSwitch = 170;
constexpr int kKeyWhiteMode = 171;
constexpr u32 kCmdIrSwitch = 160;
constexpr u32 kCmdWhiteSwitch = 168;
constexpr u32 kCmdWhiteMode = 169;

constexpr int kLightOn = 1;

} // namespace

bool ISensorController::getIRSwitch(int &value)
{
	return doIaCmd(kCmdIrSwitch, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::getWhiteSwitch(int &value)
{
	return doIaCmd(kCmdWhiteSwitch, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::setIRSwitch(int value)
{
	if (value == kLightOn) {
		int white = 0;
		if (!getWhiteSwitch(white))
			return false;
		if (white == kLightOn && !setWhiteSwitch(0))
			return false;
	}
	return setParameter(kKeyIrSwitch, value, true) == SNS_SUCCESS;
}

bool ISensorController::setWhiteSwitch(int value)
{
	if (value == kLightOn) {
		int infrared = 0;
		if (!getIRSwitch(infrared))
			return false;
		if (infrared == kLightOn && !setIRSwitch(0))
			return false;
	}
	return setParameter(kKeyWhiteSwitch, value, true) == SNS_SUCCESS;
}

bool ISensorController::setWhiteMode(int mode)
{
	return setParameter(kKeyWhiteMode, mode, true) == SNS_SUCCESS;
}

bool ISensorController::getWhiteMode(int &mode)
{
	return doIaCmd(kCmdWhiteMode, IA_CMD_OPT_GET, &mode) == SNS_SUCCESS;
}

bool ISensorController::setDNMode(int mode)
{
	return setParameter(kKeyDnMode, mode, true) == SNS_SUCCESS;
}
