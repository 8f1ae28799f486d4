// The namespace URIs the services read and write.
#pragma once

#include <string_view>

namespace onvif::ns {

inline constexpr std::string_view soap12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view soap11 = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view device = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr std::string_view media = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr std::string_view imaging = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr std::string_view schema = "http://www.onvif.org/ver10/schema";
inline constexpr std::string_view error = "http://www.onvif.org/ver10/error";
inline constexpr std::string_view wsse
	= "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr std::string_view wsu
	= "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr std::string_view passwordDigest
	= "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
	  "#PasswordDigest";

} // namespace onvif::ns
