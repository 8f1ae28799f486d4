// Platform zoom/focus parameters held by the controller.
#pragma once

class SensorZoomFocusParam
{
public:
	SensorZoomFocusParam();

	/// True while zoom and focus commands must not reach the lens.
	bool getLockZoomFocusEnable() const;
	void setLockZoomFocusEnable(bool lock);

private:
	bool m_bLockZoomFocus;
};
