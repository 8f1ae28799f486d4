// What an operation handler gets and gives back, and the faults it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tinyxml.h>

#include "onvif/Soap.h"
#include "onvif/XmlWriter.h"

namespace onvif {

/// The tokens of the one video source and its profile.
inline constexpr std::string_view kVideoSourceToken = "VideoSource_1";
inline constexpr std::string_view kProfileToken = "Profile_1";
inline constexpr std::string_view kSourceConfigToken = "VideoSourceConfig_1";
inline constexpr std::string_view kEncoderConfigToken = "VideoEncoderConfig_1";

/// One call of an operation.
struct Call {
	const TiXmlElement &request; ///< the operation element of the body
	std::int64_t now; ///< the service's clock, seconds since 1970 (UTC)
	std::string_view baseUrl; ///< "http://HOST:PORT" as the client named the service
};

/// A handler writes its response element; a fault replaces it.
using Outcome = std::optional<Fault>;

Fault notAuthorized(std::string_view why);
Fault actionNotSupported(std::string_view what);
Fault wellFormedViolation(std::string_view why);
Fault invalidArgument(std::string_view why);
Fault settingsInvalid(std::string_view why);
Fault noSource(std::string_view token);
Fault noSuchService(std::string_view what);
/// The camera did not carry out what was asked.
Fault actionFailed(std::string_view why);

/// noSource unless the child {\a uri}VideoSourceToken of \a request names the
/// video source.
Outcome checkVideoSource(const TiXmlElement &request, std::string_view uri);

} // namespace onvif
