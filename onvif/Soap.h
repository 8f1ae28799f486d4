// SOAP 1.2 and 1.1 envelopes: the operation of a request, the envelope of a
// response or fault.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "onvif/Xml.h"
#include "onvif/XmlWriter.h"

namespace onvif {

enum class SoapVersion { soap12, soap11 };

/// The parts of a request envelope; null elements when it is not one.
struct SoapRequest {
	SoapVersion version = SoapVersion::soap12;
	const TiXmlElement *header = nullptr; ///< may be null in a valid envelope
	const TiXmlElement *operation = nullptr; ///< the first element of the body
};

/// The envelope parts of \a message; operation null when the root is no SOAP
/// envelope with a body that holds an element.
SoapRequest readEnvelope(const XmlMessage &message);

/// A SOAP fault: who is at fault, the ONVIF subcodes ("ter:NotAuthorized") from
/// the general to the specific, and a reason for people.
struct Fault {
	bool sender = true;
	std::vector<std::string> subcodes;
	std::string reason;
};

/// The HTTP status that carries \a fault: 400 for the sender's, 500 for the
/// receiver's.
int faultStatus(const Fault &fault);

/// The content type of a \a version message.
std::string_view soapContentType(SoapVersion version);

/// A response envelope whose body \a writeBody fills; the envelope declares the
/// prefixes env, tds, trt, timg, tt and ter.
std::string responseEnvelope(SoapVersion version,
			     const std::function<void(XmlWriter &)> &writeBody);

/// The envelope of \a fault.
std::string faultEnvelope(SoapVersion version, const Fault &fault);

} // namespace onvif
