// Shutter value by its position in the ISP's list of allowed values.
#include "controller/ISensorController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "keyval/SensorKeys.h"
#include "platform/StringHandler.h"
#include "platform/ia.h"

namespace {

constexpr std::size_t kShutterListMax = 30;

/// The allowed shutter values in the ISP's order; empty when none is published.
std::vector<int> shutterList(ISensorController &ctrl)
{
	int defaultValue = 0;
	std::string range;
	ctrl.getSensorParamRange(KEY_MAX_SHUTTER, defaultValue, range);

	std::vector<std::string> fields;
	StringHandler::split(range, fields, " ");
	std::vector<int> list;
	for (const std::string &field : fields) {
		if (list.size() == kShutterListMax)
			break;
		list.push_back(StringHandler::str2type<int>(field));
	}
	return list;
}

/// Reads the current shutter value and its first position in \a list.
bool currentPosition(ISensorController &ctrl, const std::vector<int> &list, int &position)
{
	int current = 0;
	if (ctrl.doIaCmd(KEY_MAX_SHUTTER, IA_CMD_OPT_GET, &current) != SNS_SUCCESS)
		return false;
	const auto found = std::find(list.begin(), list.end(), current);
	if (found == list.end())
		return false;
	position = static_cast<int>(found - list.begin());
	return true;
}

/// Moves the shutter \a step positions along the list, staying at its ends.
bool stepShutter(ISensorController &ctrl, int step)
{
	const std::vector<int> list = shutterList(ctrl);
	int position = 0;
	if (!currentPosition(ctrl, list, position))
		return false;
	const int last = static_cast<int>(list.size()) - 1;
	const int next = std::clamp(position + step, 0, last);
	return ctrl.setParameter(KEY_MAX_SHUTTER, list[static_cast<size_t>(next)], true)
		== SNS_SUCCESS;
}

} // namespace

bool ISensorController::getShutterValue(int &index)
{
	const std::vector<int> list = shutterList(*this);
	return currentPosition(*this, list, index);
}

bool ISensorController::setShutterValue(int index)
{
	const std::vector<int> list = shutterList(*this);
	if (index < 0 || static_cast<std::size_t>(index) >= list.size())
		return false;
	return setParameter(KEY_MAX_SHUTTER, list[static_cast<size_t>(index)], true) == SNS_SUCCESS;
}

bool ISensorController::shutterUp()
{
	return stepShutter(*this, 1);
}

bool ISensorController::shutterDown()
{
	return stepShutter(*this, -1);
}
