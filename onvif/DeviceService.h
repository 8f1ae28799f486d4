// The device operations a client needs to find the other services.
#pragma once

#include "onvif/Operation.h"
#include "onvif/ServiceConfig.h"

namespace onvif {

class ImagingService;

class DeviceService
{
public:
	DeviceService(const DeviceIdentity &identity, ImagingService &imaging);

	Outcome getSystemDateAndTime(const Call &call, XmlWriter &out);
	Outcome getServices(const Call &call, XmlWriter &out);
	Outcome getCapabilities(const Call &call, XmlWriter &out);
	Outcome getServiceCapabilities(const Call &call, XmlWriter &out);
	Outcome getDeviceInformation(const Call &call, XmlWriter &out);

private:
	const DeviceIdentity &m_identity;
	ImagingService &m_imaging;
};

/// The address of the service at \a path ("/onvif/imaging_service").
std::string serviceAddress(const Call &call, std::string_view path);

inline constexpr std::string_view kDevicePath = "/onvif/device_service";
inline constexpr std::string_view kMediaPath = "/onvif/media_service";
inline constexpr std::string_view kImagingPath = "/onvif/imaging_service";

} // namespace onvif
