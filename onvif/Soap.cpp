#include "onvif/Soap.h"

#include "onvif/Namespaces.h"
#include "onvif/XmlWriter.h"

namespace onvif {
namespace {

std::string_view envelopeNamespace(SoapVersion version)
{
	return version == SoapVersion::soap12 ? ns::soap12 : ns::soap11;
}

void writeFault12(XmlWriter &xml, const Fault &fault)
{
	xml.open("env:Fault").open("env:Code");
	xml.leaf("env:Value", fault.sender ? "env:Sender" : "env:Receiver");
	for (const std::string &subcode : fault.subcodes)
		xml.open("env:Subcode").leaf("env:Value", subcode);
	for (std::size_t i = 0; i < fault.subcodes.size(); ++i)
		xml.close();
	xml.close();
	xml.open("env:Reason").open("env:Text", { { "xml:lang", "en" } }).text(fault.reason);
	xml.close().close().close();
}

std::string subcodeText(const Fault &fault)
{
	std::string text;
	for (const std::string &subcode : fault.subcodes)
		text += (text.empty() ? "" : "/") + subcode;
	return text;
}

void writeFault11(XmlWriter &xml, const Fault &fault)
{
	xml.open("env:Fault");
	xml.leaf("faultcode", fault.sender ? "env:Client" : "env:Server");
	const std::string codes = subcodeText(fault);
	xml.leaf("faultstring", codes.empty() ? fault.reason : fault.reason + " (" + codes + ")");
	xml.close();
}

} // namespace

SoapRequest readEnvelope(const XmlMessage &message)
{
	SoapRequest request;
	const TiXmlElement *root = message.root();
	if (!root || localName(*root) != "Envelope")
		return request;
	const std::string uri = namespaceOf(*root);
	if (uri == ns::soap11)
		request.version = SoapVersion::soap11;
	else if (uri != ns::soap12)
		return request;
	const std::string_view envelope = envelopeNamespace(request.version);
	request.header = childElement(*root, envelope, "Header");
	if (const TiXmlElement *body = childElement(*root, envelope, "Body"))
		request.operation = body->FirstChildElement();
	return request;
}

int faultStatus(const Fault &fault)
{
	return fault.sender ? 400 : 500;
}

std::string_view soapContentType(SoapVersion version)
{
	return version == SoapVersion::soap12 ? "application/soap+xml; charset=utf-8"
					      : "text/xml; charset=utf-8";
}

std::string responseEnvelope(SoapVersion version, const std::function<void(XmlWriter &)> &writeBody)
{
	XmlWriter xml;
	xml.open("env:Envelope",
		 { { "xmlns:env", envelopeNamespace(version) },
		   { "xmlns:tds", ns::device },
		   { "xmlns:trt", ns::media },
		   { "xmlns:timg", ns::imaging },
		   { "xmlns:tt", ns::schema },
		   { "xmlns:ter", ns::error } });
	xml.open("env:Body");
	writeBody(xml);
	return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml.finish();
}

std::string faultEnvelope(SoapVersion version, const Fault &fault)
{
	return responseEnvelope(version, [&](XmlWriter &xml) {
		if (version == SoapVersion::soap12)
			writeFault12(xml, fault);
		else
			writeFault11(xml, fault);
	});
}

} // namespace onvif
