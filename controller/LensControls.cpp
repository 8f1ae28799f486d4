// Direct focus, zoom, iris and lens read-outs.
#include "controller/ISensorController.h"

#include <array>

#include "keyval/SensorKeys.h"
#include "platform/ia.h"

namespace {

/// Exposure mode that hands the iris to manual control.
constexpr int kExposeModeManualIris = 3;

// The range clampIris enforces; both ends are valid positions.
constexpr int kIrisMin = 256;
constexpr int kIrisMax = 25600;
// Equals 1048576, well outside the range, so a request above 25600 stays distinct from a request
// for 25600 itself.
constexpr int kIrisAboveMax = 1 << 20;

/// Motor positions of the zoom ratios 1 to 16.
constexpr std::array<u32, 16> kZoomTable
	= { 16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
	    30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424 };

/// Writes the zoom ratio in thousandths for \a position into \a ratio; a
/// position above the last table entry leaves it as it was.
void zoomRatio(u32 position, int &ratio)
{
	// Covers everything up to the first entry, so the loop below only needs intervals open at
	// their low end.
	if (position <= kZoomTable[0]) {
		ratio = 1000;
		return;
	}
	// Interval i runs from ratio i + 1 to ratio i + 2; stopping one entry early keeps i + 1 inside
	// the table.
	for (std::size_t i = 0; i + 1 < kZoomTable.size(); ++i) {
		const u32 low = kZoomTable[i];
		const u32 high = kZoomTable[i + 1];
		if (low < position && position <= high) {
			// Interpolates downwards from the interval's upper ratio. Position 20480 lies between
			// 16384 and 24576, so i is 0 and the result is 2000 - 4096 * 1000 / 8192 = 1500. The
			// division truncates the part subtracted, so fractions round the ratio up.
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
	// The two ends differ: 100 becomes 256, but 30000 becomes 1048576 rather than 25600.
	if (value > kIrisMax)
		return kIrisAboveMax;
	return value;
}

} // namespace

bool ISensorController::focusFar()
{
	setPastCache(KEY_AUTO_FOCUS_MODE, 1);
	int step = 1;
	return doIaCmd(KEY_FOCUS_FAR, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::focusNear()
{
	setPastCache(KEY_AUTO_FOCUS_MODE, 1);
	int step = 1;
	return doIaCmd(KEY_FOCUS_NEAR, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::irisUp()
{
	if (setPastCache(KEY_EXPOSE_MODE, kExposeModeManualIris) != SNS_SUCCESS)
		return false;
	int step = 1;
	return doIaCmd(IA_CMD_IRIS_UP, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::irisDown()
{
	if (setPastCache(KEY_EXPOSE_MODE, kExposeModeManualIris) != SNS_SUCCESS)
		return false;
	int step = 1;
	return doIaCmd(IA_CMD_IRIS_DOWN, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::setIrisValue(int value)
{
	if (setPastCache(KEY_EXPOSE_MODE, kExposeModeManualIris) != SNS_SUCCESS)
		return false;
	int position = clampIris(value);
	return doIaCmd(KEY_IRIS_POSITION, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::getIrisValue(int &value)
{
	return doIaCmd(KEY_IRIS_POSITION, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}

bool ISensorController::zoomIn()
{
	int step = 1;
	return doIaCmd(KEY_ZOOM_IN, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::zoomOut()
{
	int step = 1;
	return doIaCmd(KEY_ZOOM_OUT, IA_CMD_OPT_SET, &step) == SNS_SUCCESS;
}

bool ISensorController::getZoomValue(int &position, int &ratio)
{
	// The lock answers a lens read without one: there is no position to report.
	if (lensLocked(KEY_MZ_POSITION)
	    || doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_GET, &position) != SNS_SUCCESS)
		return false;
	zoomRatio(static_cast<u32>(position), ratio);
	return true;
}

// Takes a motor position, not a ratio, and passes it on without a range check: 24576 asks for
// ratio 2.
bool ISensorController::setZoomValue(int position)
{
	return doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::setFocusValue(int position)
{
	return doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_SET, &position) == SNS_SUCCESS;
}

bool ISensorController::getFocusValue(int &position)
{
	return !lensLocked(KEY_MF_POSITION)
		&& doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_GET, &position) == SNS_SUCCESS;
}

bool ISensorController::setFocusMode(int mode)
{
	return setPastCache(KEY_AUTO_FOCUS_MODE, mode) == SNS_SUCCESS;
}

bool ISensorController::getFocusMode(int &mode)
{
	return !lensLocked(KEY_AUTO_FOCUS_MODE)
		&& doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_GET, &mode) == SNS_SUCCESS;
}

// Goes straight to doIaCmd, without the map lookup and same-value check of setParameters.
bool ISensorController::setPTZRunState(int state)
{
	return doIaCmd(IA_CMD_PTZ_RUN_STATE, IA_CMD_OPT_SET, &state) == SNS_SUCCESS;
}

bool ISensorController::getAFStatistic(u32 &value)
{
	return doIaCmd(IA_CMD_AF_STATISTIC, IA_CMD_OPT_GET, &value) == SNS_SUCCESS;
}
