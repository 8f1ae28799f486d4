#include "onvif/Xml.h"

#include <cstring>

namespace onvif {
namespace {

/// Scans the markup of a text without parsing it: counts and nests the
/// elements, finds declarations that could bring in entities.
class MarkupScan
{
public:
	MarkupScan(std::string_view text, const XmlLimits &limits) : m_text(text), m_limits(limits)
	{
	}

	XmlRefusal run()
	{
		std::size_t at = 0;
		while ((at = m_text.find('<', at)) != std::string_view::npos) {
			at = step(at);
			if (m_refusal != XmlRefusal::none)
				return m_refusal;
		}
		return XmlRefusal::none;
	}

private:
	/// Handles the markup at \a at; the index after it.
	std::size_t step(std::size_t at)
	{
		const std::string_view rest = m_text.substr(at);
		if (rest.starts_with("<!--"))
			return past(at + 4, "-->");
		if (rest.starts_with("<![CDATA["))
			return past(at + 9, "]]>");
		if (rest.starts_with("<!"))
			return refuse(XmlRefusal::doctype);
		if (rest.starts_with("<?"))
			return past(at + 2, "?>");
		if (rest.starts_with("</")) {
			--m_depth;
			return past(at + 2, ">");
		}
		return startTag(at);
	}

	std::size_t startTag(std::size_t at)
	{
		char quote = 0;
		for (std::size_t i = at + 1; i < m_text.size(); ++i) {
			const char c = m_text[i];
			if (quote) {
				if (c == quote)
					quote = 0;
			} else if (c == '"' || c == '\'') {
				quote = c;
			} else if (c == '>') {
				const bool selfClosing = m_text[i - 1] == '/';
				return opened(selfClosing, i + 1);
			}
		}
		return refuse(XmlRefusal::malformed);
	}

	std::size_t opened(bool selfClosing, std::size_t next)
	{
		if (++m_elements > m_limits.maxElements)
			return refuse(XmlRefusal::tooManyElements);
		if (!selfClosing && ++m_depth > m_limits.maxDepth)
			return refuse(XmlRefusal::tooDeep);
		return next;
	}

	std::size_t past(std::size_t from, std::string_view end)
	{
		const std::size_t hit = m_text.find(end, from);
		if (hit == std::string_view::npos)
			return refuse(XmlRefusal::malformed);
		return hit + end.size();
	}

	std::size_t refuse(XmlRefusal why)
	{
		m_refusal = why;
		return m_text.size();
	}

	std::string_view m_text;
	const XmlLimits &m_limits;
	int m_depth = 0;
	int m_elements = 0;
	XmlRefusal m_refusal = XmlRefusal::none;
};

/// False when one of the last bytes leads a UTF-8 sequence longer than what is
/// left: TinyXML's reader would step over the terminator.
bool endsWithWholeSequences(std::string_view text)
{
	constexpr std::size_t kLongestSequence = 4;
	const std::size_t from
		= text.size() > kLongestSequence ? text.size() - kLongestSequence : 0;
	for (std::size_t i = from; i < text.size(); ++i) {
		const int length = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(text[i])];
		if (static_cast<std::size_t>(length) > text.size() - i)
			return false;
	}
	return true;
}

XmlRefusal screen(std::string_view text, const XmlLimits &limits)
{
	if (text.size() > limits.maxBytes)
		return XmlRefusal::tooLarge;
	if (text.find('\0') != std::string_view::npos || !endsWithWholeSequences(text))
		return XmlRefusal::malformed;
	return MarkupScan(text, limits).run();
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
	const char *text = element.GetText();
	if (!text)
		return {};
	std::string_view view(text);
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
