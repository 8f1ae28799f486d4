// Direct focus, zoom, iris and lens read-outs.
#include "controller/ISensorController.h"

#include <array>

#include "platform/ia.h"

namespace {

constexpr u32 kCmdExposeMode = 16;
constexpr u32 kCmdIrisPosition = 82;
constexpr u32 kCmdIrisUp = 83;
constexpr u32 kCmdIrisDown = 84;
constexpr u32 kCmdAutoFocusMode = 1536;
constexpr u32 kCmdFocusPosition = 1552;
constexpr u32 kCmdFocusNear = 1553;
constexpr u32 kCmdFocusFar = 1554;
constexpr u32 kCmdZoomPosition = 1568;
constexpr u32 kCmdZoomIn = 1569;
constexpr u32 kCmdZoomOut = 1570;
constexpr u32 kCmdPtzRunState = 1632;
constexpr u32 kCmdAfStatistic = 1648;

/// Exposure mode that hands the iris to manual control.
constexpr int kExposeModeManualIris = 3;

constexpr int kIrisMin = 256;
constexpr int kIrisMax = 25600;
constexpr int kIrisAboveMax = 1 << 20;

/// Motor positions of the zoom ratios 1 to 16.
constexpr std::array<u32, 16> kZoomTable
	= { 16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
	    30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424 };

/// Writes the zoom ratio in thousandths for \a position into \a ratio; a
/// position above the last table entry leaves it as it was.
void zoomRatio(u32 position, int &ratio)
{
	if (position <= kZoomTable[0]) {
		ratio = 1000;
		return;
	}
	for (std::size_t i = 0; i + 1 < kZoomTable.size(); ++i) {
		const u32 low = kZoomTable[i];
		const u32 high = kZoomTable[i + 1];
		if (low < position && position <= high) {
			ratio = static_cast<int>((i + 2) * 1000
						 - ((high - position) * 1000) / (high - low));
			return;
		}
	}
}

int clampIris(int value)
{
	if (value < kIrisMin)
		return kIrisMin;
	if (value > kIrisMax)
		return kIrisAboveMax;
	return value;
}

} // namespace

bool ISensorController::focusFar()
{
	int mode = 1;
	doIaCmd(kCmdAutoFocusMode, IA_CMD_OPT_SET, &mode);
	int step = 1;
	return doIaCmd(kCmdFocusFar, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::focusNear()
{
	int mode = 1;
	doIaCmd(kCmdAutoFocusMode, IA_CMD_OPT_SET, &mode);
	int step = 1;
	return doIaCmd(kCmdFocusNear, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::irisUp()
{
	int mode = kExposeModeManualIris;
	if (doIaCmd(kCmdExposeMode, IA_CMD_OPT_SET, &mode) != SNS_SUCCESS)
		return false;
	int step = 1;
	return doIaCmd(kCmdIrisUp, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::irisDown()
{
	int mode = kExposeModeManualIris;
	if (doIaCmd(kCmdExposeMode, IA_CMD_OPT_SET, &mode) != SNS_SUCCESS)
		return false;
	int step = 1;
	return doIaCmd(kCmdIrisDown, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::setIrisValue(int value)
{
	int mode = kExposeModeManualIris;
	if (doIaCmd(kCmdExposeMode, IA_CMD_OPT_SET, &mode) != SNS_SUCCESS)
		return false;
	int position = clampIris(value);
	return doIaCmd(kCmdIrisPosition, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::getIrisValue(int &value)
{
	return doIaCmd(kCmdIrisPosition, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::zoomIn()
{
	int step = 1;
	return doIaCmd(kCmdZoomIn, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::zoomOut()
{
	int step = 1;
	return doIaCmd(kCmdZoomOut, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::getZoomValue(int &position, int &ratio)
{
	if (doIaCmd(kCmdZoomPosition, IA_CMD_OPT_GET, &position) != SNS_SUCCESS)
		return false;
	zoomRatio(static_cast<u32>(position), ratio);
	return true;
}

bool ISensorController::setZoomValue(int position)
{
	return doIaCmd(kCmdZoomPosition, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::setFocusValue(int position)
{
	return doIaCmd(kCmdFocusPosition, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::getFocusValue(int &position)
{
	return doIaCmd(kCmdFocusPosition, IA_CMD_OPT_GET, &position) == SNS_SUCCESS;
}

bool ISensorController::setFocusMode(int mode)
{
	return doIaCmd(kCmdAutoFocusMode, IA_CMD_OPT_SET, &mode) == SNS_SUCCESS;
}

bool ISensorController::getFocusMode(int &mode)
{
	return doIaCmd(kCmdAutoFocusMode, IA_CMD_OPT_GET, &mode) == SNS_SUCCESS;
}

bool ISensorController::setPTZRunState(int state)
{
	return doIaCmd(kCmdPtzRunState, IA_CMD_OPT_SET, &state) == SNS_SUCCESS;
}

bool ISensorController::getAFStatistic(u32 &value)
{
	return doIaCmd(kCmdAfStatistic, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}
