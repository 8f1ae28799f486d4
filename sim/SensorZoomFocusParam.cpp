// Zoom/focus parameters held by the controller.
#include "platform/SensorZoomFocusParam.h"

// Holds one flag, false until set, behind a plain getter and setter that take no lock.
SensorZoomFocusParam::SensorZoomFocusParam() : m_bLockZoomFocus(false)
{
}

bool SensorZoomFocusParam::getLockZoomFocusEnable() const
{
	return m_bLockZoomFocus;
}

void SensorZoomFocusParam::setLockZoomFocusEnable(bool lock)
{
	m_bLockZoomFocus = lock;
}
