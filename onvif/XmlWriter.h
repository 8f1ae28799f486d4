// Writing XML text: elements opened and closed in order, text and attribute
// values escaped.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace onvif {

using XmlAttribute = std::pair<std::string_view, std::string_view>;

class XmlWriter
{
public:
	/// Opens the element \a name (qualified) with \a attributes.
	XmlWriter &open(std::string_view name, std::initializer_list<XmlAttribute> attributes = {});
	/// Closes the innermost open element.
	XmlWriter &close();
	/// \a chars, escaped, inside the innermost open element.
	XmlWriter &text(std::string_view chars);
	/// One element holding \a chars.
	XmlWriter &leaf(std::string_view name, std::string_view chars);
	/// One element without content.
	XmlWriter &empty(std::string_view name, std::initializer_list<XmlAttribute> attributes);
	/// The text written, every open element closed.
	std::string finish();

	/// How many elements are open.
	std::size_t depth() const { return m_open.size(); }

private:
	void startTag(std::string_view name, std::initializer_list<XmlAttribute> attributes);

	std::string m_text;
	std::vector<std::string> m_open;
};

/// \a text with &, <, >, " and ' replaced by their entities, and each byte that
/// does not begin a character XML allows (in UTF-8) by U+FFFD.
std::string escapeXml(std::string_view text);

/// A decimal text of \a value: whole numbers without a fraction, others in
/// their shortest form that reads back the same.
std::string numberText(double value);

} // namespace onvif
