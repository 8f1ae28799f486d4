// Reading XML messages with TinyXML by namespace URI and local name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <tinyxml.h>

namespace onvif {

/// Bounds that a message must keep before the parser sees it.
struct XmlLimits {
	std::size_t maxBytes = std::size_t{ 64 } * 1024;
	int maxDepth = 32;
	std::size_t maxElements = 1024;
};

/// Why a text was not parsed.
enum class XmlRefusal { none, tooLarge, tooDeep, tooManyElements, doctype, malformed };

/// A parsed message; holds the document its elements belong to.
class XmlMessage
{
public:
	/// Scans \a text against \a limits (size, nesting, element count, no DOCTYPE,
	/// nothing TinyXML would read past the end of), then parses it. On refusal the
	/// message has no root.
	XmlMessage(std::string_view text, const XmlLimits &limits);

	XmlRefusal refusal() const { return m_refusal; }
	const TiXmlElement *root() const;

private:
	std::unique_ptr<TiXmlDocument> m_document;
	XmlRefusal m_refusal = XmlRefusal::none;
};

/// The namespace URI of \a element's name, from the xmlns declarations in scope;
/// empty when its prefix is undeclared or it has no default namespace.
std::string namespaceOf(const TiXmlElement &element);

/// The name of \a element without its prefix.
std::string_view localName(const TiXmlElement &element);

/// Whether \a element is {\a uri}\a local.
bool isElement(const TiXmlElement &element, std::string_view uri, std::string_view local);

/// The first child element {\a uri}\a local of \a parent; null when none.
const TiXmlElement *childElement(const TiXmlElement &parent, std::string_view uri,
				 std::string_view local);

/// The text of \a element with the blanks around it removed; empty unless its
/// content is one text.
std::string_view elementText(const TiXmlElement &element);

/// The text of child {\a uri}\a local; empty when absent.
std::string_view childText(const TiXmlElement &parent, std::string_view uri,
			   std::string_view local);

} // namespace onvif
