// The imaging operations of the channel's video source, over the controller's
// parameters and lens and the live style's ranges.
#pragma once

#include <vector>

#include "onvif/FocusDrive.h"
#include "onvif/ImagingFields.h"
#include "onvif/Operation.h"

class ISensorController;

namespace onvif {

class ImagingService
{
public:
	explicit ImagingService(ISensorController &controller);

	Outcome getImagingSettings(const Call &call, XmlWriter &out);
	/// Checks every field first; then one setParameters with save and a flush.
	Outcome setImagingSettings(const Call &call, XmlWriter &out);
	Outcome getOptions(const Call &call, XmlWriter &out);
	Outcome getMoveOptions(const Call &call, XmlWriter &out);
	Outcome move(const Call &call, XmlWriter &out);
	Outcome stop(const Call &call, XmlWriter &out);
	Outcome getStatus(const Call &call, XmlWriter &out);
	Outcome getServiceCapabilities(const Call &call, XmlWriter &out);

	/// The timg:Capabilities element (also part of the device's service list).
	void writeCapabilities(XmlWriter &out);
	/// Lets a continuous focus move take its next step.
	void tick(std::int64_t now);

private:
	/// The fields the live style offers now.
	std::vector<OfferedField> offeredFields(const StyleControls &controls);
	/// Whether the lens takes focus steps both ways.
	static bool hasFocusSteps(const StyleControls &controls);

	ISensorController &m_controller;
	FocusDrive m_focus;
};

} // namespace onvif
