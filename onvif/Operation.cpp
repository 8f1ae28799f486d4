#include "onvif/Operation.h"

#include "onvif/Xml.h"

namespace onvif {
namespace {

Fault makeFault(bool sender, std::initializer_list<std::string_view> subcodes,
		std::string_view reason)
{
	Fault fault;
	fault.sender = sender;
	for (const std::string_view subcode : subcodes)
		fault.subcodes.emplace_back(subcode);
	fault.reason = reason;
	return fault;
}

} // namespace

Fault notAuthorized(std::string_view why)
{
	return makeFault(true, { "ter:NotAuthorized" },
			 "Sender not authorized: " + std::string(why));
}

Fault actionNotSupported(std::string_view what)
{
	return makeFault(false, { "ter:ActionNotSupported" },
			 std::string(what) + " is not supported");
}

Fault wellFormedViolation(std::string_view why)
{
	return makeFault(true, { "ter:WellFormed" }, why);
}

Fault invalidArgument(std::string_view why)
{
	return makeFault(true, { "ter:InvalidArgVal" }, why);
}

Fault settingsInvalid(std::string_view why)
{
	return makeFault(true, { "ter:InvalidArgVal", "ter:SettingsInvalid" }, why);
}

Fault noSource(std::string_view token)
{
	return makeFault(true, { "ter:InvalidArgVal", "ter:NoSource" },
			 "no video source \"" + std::string(token) + "\"");
}

Fault noSuchService(std::string_view what)
{
	return makeFault(true, { "ter:InvalidArgVal", "ter:NoSuchService" },
			 std::string(what) + " is not offered");
}

Fault actionFailed(std::string_view why)
{
	return makeFault(false, { "ter:Action" }, why);
}

Outcome checkVideoSource(const TiXmlElement &request, std::string_view uri)
{
	const std::string_view token = childText(request, uri, "VideoSourceToken");
	if (token != kVideoSourceToken)
		return noSource(token);
	return std::nullopt;
}

} // namespace onvif
