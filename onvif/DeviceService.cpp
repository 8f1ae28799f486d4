#include "onvif/DeviceService.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "onvif/DateTime.h"
#include "onvif/ImagingService.h"
#include "onvif/MediaService.h"
#include "onvif/Namespaces.h"
#include "onvif/Xml.h"

namespace onvif {
namespace {

/// The version every service reports.
constexpr std::string_view kMajorVersion = "2";
constexpr std::string_view kMinorVersion = "0";

void writeVersion(XmlWriter &out)
{
	out.open("tds:Version");
	out.leaf("tt:Major", kMajorVersion).leaf("tt:Minor", kMinorVersion);
	out.close();
}

void writeDeviceCapabilities(XmlWriter &out)
{
	out.open("tds:Capabilities");
	out.empty("tds:Network",
		  { { "IPFilter", "false" },
		    { "ZeroConfiguration", "false" },
		    { "IPVersion6", "false" },
		    { "DynDNS", "false" } });
	out.empty("tds:Security", { { "UsernameToken", "true" }, { "HttpDigest", "true" } });
	out.empty("tds:System",
		  { { "DiscoveryResolve", "false" },
		    { "DiscoveryBye", "false" },
		    { "RemoteDiscovery", "false" },
		    { "SystemBackup", "false" },
		    { "SystemLogging", "false" },
		    { "FirmwareUpgrade", "false" } });
	out.close();
}

/// The categories a GetCapabilities request names; none asks for all.
std::vector<std::string_view> categoriesOf(const TiXmlElement &request)
{
	std::vector<std::string_view> categories;
	for (const TiXmlElement *child = request.FirstChildElement(); child;
	     child = child->NextSiblingElement())
		if (isElement(*child, ns::device, "Category"))
			categories.push_back(elementText(*child));
	return categories;
}

/// Whether one \a category asks for \a part.
bool names(std::string_view category, std::string_view part)
{
	return category.empty() || category == "All" || category == part;
}

/// Whether \a categories ask for \a part.
bool wants(const std::vector<std::string_view> &categories, std::string_view part)
{
	return categories.empty()
		|| std::any_of(categories.begin(), categories.end(),
			       [&](std::string_view category) { return names(category, part); });
}

/// The first of \a categories that this device does not answer; none when it answers all.
std::optional<std::string_view> unanswered(const std::vector<std::string_view> &categories)
{
	for (const std::string_view category : categories)
		if (!names(category, "Device") && !names(category, "Media")
		    && !names(category, "Imaging"))
			return category;
	return std::nullopt;
}

} // namespace

std::string serviceAddress(const Call &call, std::string_view path)
{
	return std::string(call.baseUrl) + std::string(path);
}

DeviceService::DeviceService(const DeviceIdentity &identity, ImagingService &imaging)
	: m_identity(identity), m_imaging(imaging)
{
}

Outcome DeviceService::getSystemDateAndTime(const Call &call, XmlWriter &out)
{
	const CalendarTime now = calendarOf(call.now);
	out.open("tds:GetSystemDateAndTimeResponse").open("tds:SystemDateAndTime");
	out.leaf("tt:DateTimeType", "Manual").leaf("tt:DaylightSavings", "false");
	out.open("tt:TimeZone").leaf("tt:TZ", "UTC0").close();
	out.open("tt:UTCDateTime").open("tt:Time");
	out.leaf("tt:Hour", std::to_string(now.hour)).leaf("tt:Minute", std::to_string(now.minute));
	out.leaf("tt:Second", std::to_string(now.second));
	out.close().open("tt:Date");
	out.leaf("tt:Year", std::to_string(now.year)).leaf("tt:Month", std::to_string(now.month));
	out.leaf("tt:Day", std::to_string(now.day));
	out.close().close().close().close();
	return std::nullopt;
}

Outcome DeviceService::getServices(const Call &call, XmlWriter &out)
{
	const std::string_view include = childText(call.request, ns::device, "IncludeCapability");
	const bool withCapabilities = include == "true" || include == "1";
	struct Entry {
		std::string_view uri;
		std::string_view path;
		void (*capabilities)(XmlWriter &, ImagingService &);
	};
	const std::array<Entry, 3> entries = { {
		{ ns::device, kDevicePath,
		  [](XmlWriter &xml, ImagingService &) { writeDeviceCapabilities(xml); } },
		{ ns::media, kMediaPath,
		  [](XmlWriter &xml, ImagingService &) { MediaService::writeCapabilities(xml); } },
		{ ns::imaging, kImagingPath,
		  [](XmlWriter &xml, ImagingService &imaging) { imaging.writeCapabilities(xml); } },
	} };
	out.open("tds:GetServicesResponse");
	for (const Entry &entry : entries) {
		out.open("tds:Service");
		out.leaf("tds:Namespace", entry.uri);
		out.leaf("tds:XAddr", serviceAddress(call, entry.path));
		if (withCapabilities) {
			out.open("tds:Capabilities");
			entry.capabilities(out, m_imaging);
			out.close();
		}
		writeVersion(out);
		out.close();
	}
	out.close();
	return std::nullopt;
}

Outcome DeviceService::getCapabilities(const Call &call, XmlWriter &out)
{
	const std::vector<std::string_view> categories = categoriesOf(call.request);
	if (const std::optional<std::string_view> refused = unanswered(categories))
		return noSuchService("the capability category " + std::string(*refused));
	out.open("tds:GetCapabilitiesResponse").open("tds:Capabilities");
	if (wants(categories, "Device"))
		out.open("tt:Device").leaf("tt:XAddr", serviceAddress(call, kDevicePath)).close();
	if (wants(categories, "Imaging"))
		out.open("tt:Imaging").leaf("tt:XAddr", serviceAddress(call, kImagingPath)).close();
	if (wants(categories, "Media")) {
		out.open("tt:Media").leaf("tt:XAddr", serviceAddress(call, kMediaPath));
		out.open("tt:StreamingCapabilities");
		out.leaf("tt:RTPMulticast", "false").leaf("tt:RTP_TCP", "false");
		out.leaf("tt:RTP_RTSP_TCP", "false");
		out.close().close();
	}
	out.close().close();
	return std::nullopt;
}

Outcome DeviceService::getServiceCapabilities(const Call &, XmlWriter &out)
{
	out.open("tds:GetServiceCapabilitiesResponse");
	writeDeviceCapabilities(out);
	out.close();
	return std::nullopt;
}

Outcome DeviceService::getDeviceInformation(const Call &, XmlWriter &out)
{
	out.open("tds:GetDeviceInformationResponse");
	out.leaf("tds:Manufacturer", m_identity.manufacturer);
	out.leaf("tds:Model", m_identity.model);
	out.leaf("tds:FirmwareVersion", m_identity.firmwareVersion);
	out.leaf("tds:SerialNumber", m_identity.serialNumber);
	out.leaf("tds:HardwareId", m_identity.hardwareId);
	out.close();
	return std::nullopt;
}

} // namespace onvif
