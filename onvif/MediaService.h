// The one media profile of the channel and its video source.
#pragma once

#include "onvif/Operation.h"
#include "onvif/ServiceConfig.h"

namespace onvif {

class MediaService
{
public:
	explicit MediaService(const VideoFormat &video);

	Outcome getProfiles(const Call &call, XmlWriter &out);
	Outcome getVideoSources(const Call &call, XmlWriter &out);
	Outcome getServiceCapabilities(const Call &call, XmlWriter &out);

	/// The trt:Capabilities element (also part of the device's service list).
	static void writeCapabilities(XmlWriter &out);

private:
	void writeSourceConfiguration(XmlWriter &out) const;
	void writeEncoderConfiguration(XmlWriter &out) const;

	const VideoFormat &m_video;
};

} // namespace onvif
