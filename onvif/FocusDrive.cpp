#include "onvif/FocusDrive.h"

#include "controller/ISensorController.h"
#include "platform/SensorZoomFocusParam.h"

namespace onvif {

FocusDrive::FocusDrive(ISensorController &controller) : m_controller(controller)
{
}

bool FocusDrive::start(int direction, std::int64_t now)
{
	m_direction = direction > 0 ? 1 : -1;
	m_started = now;
	if (!step())
		stop();
	return moving();
}

void FocusDrive::stop()
{
	m_direction = 0;
}

void FocusDrive::tick(std::int64_t now)
{
	if (!moving())
		return;
	if (now - m_started >= kMaxFocusMoveSeconds || !step())
		stop();
}

bool FocusDrive::locked() const
{
	SensorZoomFocusParam param;
	m_controller.getSensorZoomFocusParam(param);
	return param.getLockZoomFocusEnable();
}

bool FocusDrive::step()
{
	// A locked lens drops the step and still reports it taken.
	if (locked())
		return false;
	return m_direction > 0 ? m_controller.focusFar() : m_controller.focusNear();
}

} // namespace onvif
