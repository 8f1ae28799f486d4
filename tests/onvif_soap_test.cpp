// The ONVIF services' SOAP reading and writing: envelopes by namespace, never by
// prefix; the bounds a message must keep before it is parsed; faults.
#include <string>

#include <gtest/gtest.h>

#include "onvif/Namespaces.h"
#include "onvif/Soap.h"
#include "onvif/Xml.h"
#include "support/Repeated.h"

using namespace onvif;

namespace onvif_soap_test {

const XmlLimits kLimits;

} // namespace onvif_soap_test

using namespace onvif_soap_test;

TEST(OnvifSoapTest, EnvelopesAreReadByNamespaceWhateverTheirPrefixes)
{
	const struct {
		const char *name;
		std::string text;
		SoapVersion version;
	} cases[] = {
		{ "s: prefix",
		  "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header/>"
		  "<s:Body><GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/></s:Body>"
		  "</s:Envelope>",
		  SoapVersion::soap12 },
		{ "soap-env: prefix, operation prefixed",
		  "<soap-env:Envelope xmlns:soap-env=\"http://www.w3.org/2003/05/soap-envelope\" "
		  "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"><soap-env:Body>"
		  "<trt:GetProfiles/></soap-env:Body></soap-env:Envelope>",
		  SoapVersion::soap12 },
		{ "default namespace everywhere",
		  "<?xml version=\"1.0\"?><Envelope "
		  "xmlns=\"http://www.w3.org/2003/05/soap-envelope\">"
		  "<Body><GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/></Body>"
		  "</Envelope>",
		  SoapVersion::soap12 },
		{ "SOAP-ENV: prefix, SOAP 1.1, declaration on the body",
		  "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
		  "<SOAP-ENV:Body "
		  "xmlns:m=\"http://www.onvif.org/ver10/media/wsdl\"><m:GetProfiles/>"
		  "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
		  SoapVersion::soap11 },
		{ "a prefix named like another's URI",
		  "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
		  "xmlns:tds=\"http://www.onvif.org/ver10/media/wsdl\"><env:Body><tds:GetProfiles/>"
		  "</env:Body></env:Envelope>",
		  SoapVersion::soap12 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const XmlMessage message(c.text, kLimits);
		const SoapRequest request = readEnvelope(message);
		ASSERT_NE(request.operation, nullptr);
		EXPECT_EQ(request.version, c.version);
		EXPECT_TRUE(isElement(*request.operation, ns::media, "GetProfiles"));
	}
}

TEST(OnvifSoapTest, WhatIsNoEnvelopeWithABodyHasNoOperation)
{
	const char *cases[] = {
		// The right local names in a namespace that is not SOAP's.
		"<s:Envelope xmlns:s=\"urn:other\"><s:Body><x/></s:Body></s:Envelope>",
		// An undeclared prefix.
		"<s:Envelope><s:Body><x/></s:Body></s:Envelope>",
		// A body of another namespace than its envelope.
		("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
		 "xmlns:o=\"http://schemas.xmlsoap.org/soap/envelope/\"><o:Body><x/></o:Body>"
		 "</s:Envelope>"),
		// An empty body.
		("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body/>"
		 "</s:Envelope>"),
		"<Body xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><x/></Body>",
	};
	for (const char *text : cases) {
		SCOPED_TRACE(text);
		const XmlMessage message(text, kLimits);
		ASSERT_NE(message.root(), nullptr);
		EXPECT_EQ(readEnvelope(message).operation, nullptr);
	}
}

TEST(OnvifSoapTest, TextsBeyondTheBoundsOrWithDeclarationsAreRefusedUnparsed)
{
	const XmlLimits small{ 200, 4, 6 };
	const struct {
		const char *name;
		std::string text;
		XmlRefusal refusal;
	} cases[] = {
		{ "within the bounds", "<a><b><c><d/></c></b></a>", XmlRefusal::none },
		{ "one byte too many", "<a>" + std::string(194, 'x') + "</a>",
		  XmlRefusal::tooLarge },
		{ "too deep", "<a><b><c><d><e></e></d></c></b></a>", XmlRefusal::tooDeep },
		{ "too many elements", "<a>" + repeated("<b/>", 6) + "</a>",
		  XmlRefusal::tooManyElements },
		{ "document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
		  XmlRefusal::doctype },
		{ "entity declaration later", "<a><!ENTITY e \"x\"></a>", XmlRefusal::doctype },
		{ "markup in comments and values does not count",
		  "<a x='<b><c><d><e>'><!-- <b><c><d><e> --><![CDATA[<b><c><d><e>]]></a>",
		  XmlRefusal::none },
		{ "nesting inside a processing instruction",
		  "<?x ><a><b><c><d><e></e></d></c></b></a>?>", XmlRefusal::tooDeep },
		{ "nesting behind end tags that UTF-8 leads take along", repeated("<a>\xC3</a>", 5),
		  XmlRefusal::tooDeep },
		{ "a NUL byte", std::string("<a>\0</a>", 8), XmlRefusal::malformed },
		{ "ends inside a UTF-8 sequence", "<a>\xE2\x82", XmlRefusal::malformed },
		{ "a second root", "<a/><b/>", XmlRefusal::malformed },
		{ "text after the root", "<a/>x", XmlRefusal::malformed },
		{ "unclosed", "<a><b></a>", XmlRefusal::malformed },
		{ "an open start tag", "<a x='1'", XmlRefusal::malformed },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const XmlMessage message(c.text, small);
		EXPECT_EQ(message.refusal(), c.refusal);
		EXPECT_EQ(message.root() != nullptr, c.refusal == XmlRefusal::none);
	}
}

TEST(OnvifSoapTest, FaultsCarryTheirSubcodesInBothVersions)
{
	const Fault fault{ true,
			   { "ter:InvalidArgVal", "ter:SettingsInvalid" },
			   "Brightness 200 <" };
	const XmlMessage soap12(faultEnvelope(SoapVersion::soap12, fault), kLimits);
	ASSERT_NE(soap12.root(), nullptr);
	const TiXmlElement *body = childElement(*soap12.root(), ns::soap12, "Body");
	ASSERT_NE(body, nullptr);
	const TiXmlElement *code
		= childElement(*childElement(*body, ns::soap12, "Fault"), ns::soap12, "Code");
	EXPECT_EQ(childText(*code, ns::soap12, "Value"), "env:Sender");
	const TiXmlElement *subcode = childElement(*code, ns::soap12, "Subcode");
	EXPECT_EQ(childText(*subcode, ns::soap12, "Value"), "ter:InvalidArgVal");
	EXPECT_EQ(childText(*childElement(*subcode, ns::soap12, "Subcode"), ns::soap12, "Value"),
		  "ter:SettingsInvalid");
	EXPECT_NE(faultEnvelope(SoapVersion::soap12, fault).find("Brightness 200 &lt;"),
		  std::string::npos);

	const XmlMessage soap11(faultEnvelope(SoapVersion::soap11, fault), kLimits);
	ASSERT_NE(soap11.root(), nullptr);
	EXPECT_EQ(namespaceOf(*soap11.root()), ns::soap11);
	const TiXmlElement *fault11 = childElement(
		*childElement(*soap11.root(), ns::soap11, "Body"), ns::soap11, "Fault");
	ASSERT_NE(fault11, nullptr);
	EXPECT_EQ(std::string(fault11->FirstChildElement("faultcode")->GetText()), "env:Client");
	EXPECT_EQ(faultStatus(fault), 400);
	EXPECT_EQ(faultStatus(Fault{ false, {}, "" }), 500);
}
