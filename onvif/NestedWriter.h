// Writes leaves given by slash paths ("Exposure/Gain"), opening and closing the
// elements on the way; the paths come in document order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "onvif/XmlWriter.h"

namespace onvif {

class NestedWriter
{
public:
	/// Elements get \a prefix ("tt:") before each path component.
	NestedWriter(XmlWriter &xml, std::string_view prefix);

	/// Opens the parents of \a path, closing what the last path opened beyond
	/// them; the qualified name of its last component.
	std::string enter(std::string_view path);
	/// Closes every element this writer opened.
	void finish();

private:
	XmlWriter &m_xml;
	std::string m_prefix;
	std::vector<std::string> m_open;
};

} // namespace onvif
