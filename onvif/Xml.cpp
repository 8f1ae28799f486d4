#include "onvif/Xml.h"

#include <cstring>

#include "config/MarkupScan.h"

namespace onvif {
namespace {

XmlRefusal refusalOf(MarkupVerdict verdict)
{
	switch (verdict) {
	case MarkupVerdict::within:
		return XmlRefusal::none;
	case MarkupVerdict::tooDeep:
		return XmlRefusal::tooDeep;
	case MarkupVerdict::tooManyElements:
		return XmlRefusal::tooManyElements;
	case MarkupVerdict::doctype:
		return XmlRefusal::doctype;
	case MarkupVerdict::unreadable:
		break;
	}
	return XmlRefusal::malformed;
}

XmlRefusal screen(std::string_view text, const XmlLimits &limits)
{
	if (text.size() > limits.maxBytes)
		return XmlRefusal::tooLarge;
	const MarkupBounds bounds{ limits.maxDepth, limits.maxElements, true };
	return refusalOf(scanMarkup(text, bounds));
}

std::string_view prefixOf(std::string_view qualified)
{
	const std::size_t colon = qualified.find(':');
	return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

/// Whether the document holds one element and nothing but declarations and
/// comments beside it (TinyXML reads a sequence of elements as well).
bool hasOneRoot(const TiXmlDocument &document)
{
	int elements = 0;
	for (const TiXmlNode *node = document.FirstChild(); node; node = node->NextSibling()) {
		if (node->ToElement())
			++elements;
		else if (!node->ToDeclaration() && !node->ToComment())
			return false;
	}
	return elements == 1;
}

bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

XmlMessage::XmlMessage(std::string_view text, const XmlLimits &limits)
{
	m_refusal = screen(text, limits);
	if (m_refusal != XmlRefusal::none)
		return;
	const std::string terminated(text);
	auto document = std::make_unique<TiXmlDocument>();
	const char *end = document->Parse(terminated.c_str(), nullptr, TIXML_ENCODING_UTF8);
	// TinyXML keeps what it read before an error and stops quietly at text after
	// the root: either way the message is refused whole.
	if (document->Error() || !hasOneRoot(*document)
	    || (end && end[std::strspn(end, " \t\r\n")] != '\0')) {
		m_refusal = XmlRefusal::malformed;
		return;
	}
	m_document = std::move(document);
}

const TiXmlElement *XmlMessage::root() const
{
	return m_document ? m_document->RootElement() : nullptr;
}

std::string namespaceOf(const TiXmlElement &element)
{
	const std::string_view prefix = prefixOf(element.Value());
	const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
	for (const TiXmlNode *node = &element; node; node = node->Parent()) {
		const TiXmlElement *scope = node->ToElement();
		if (!scope)
			break;
		if (const char *uri = scope->Attribute(attribute.c_str()))
			return uri;
	}
	return {};
}

std::string_view localName(const TiXmlElement &element)
{
	const std::string_view name(element.Value());
	const std::size_t colon = name.find(':');
	return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isElement(const TiXmlElement &element, std::string_view uri, std::string_view local)
{
	return localName(element) == local && namespaceOf(element) == uri;
}

const TiXmlElement *childElement(const TiXmlElement &parent, std::string_view uri,
				 std::string_view local)
{
	for (const TiXmlElement *child = parent.FirstChildElement(); child;
	     child = child->NextSiblingElement())
		if (isElement(*child, uri, local))
			return child;
	return nullptr;
}

std::string_view elementText(const TiXmlElement &element)
{
	// Text split by a comment or another node is no one value.
	const TiXmlNode *only = element.FirstChild();
	if (!only || !only->ToText() || only->NextSibling())
		return {};
	std::string_view view(only->Value());
	while (!view.empty() && isBlank(view.front()))
		view.remove_prefix(1);
	while (!view.empty() && isBlank(view.back()))
		view.remove_suffix(1);
	return view;
}

std::string_view childText(const TiXmlElement &parent, std::string_view uri, std::string_view local)
{
	const TiXmlElement *child = childElement(parent, uri, local);
	return child ? elementText(*child) : std::string_view();
}

} // namespace onvif
