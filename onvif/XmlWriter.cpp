#include "onvif/XmlWriter.h"

#include <charconv>
#include <cmath>

namespace onvif {

XmlWriter &XmlWriter::open(std::string_view name, std::initializer_list<XmlAttribute> attributes)
{
	startTag(name, attributes);
	m_text += '>';
	m_open.emplace_back(name);
	return *this;
}

XmlWriter &XmlWriter::close()
{
	if (m_open.empty())
		return *this;
	m_text += "</";
	m_text += m_open.back();
	m_text += '>';
	m_open.pop_back();
	return *this;
}

XmlWriter &XmlWriter::text(std::string_view chars)
{
	m_text += escapeXml(chars);
	return *this;
}

XmlWriter &XmlWriter::leaf(std::string_view name, std::string_view chars)
{
	return open(name).text(chars).close();
}

XmlWriter &XmlWriter::empty(std::string_view name, std::initializer_list<XmlAttribute> attributes)
{
	startTag(name, attributes);
	m_text += "/>";
	return *this;
}

std::string XmlWriter::finish()
{
	while (!m_open.empty())
		close();
	return std::move(m_text);
}

void XmlWriter::startTag(std::string_view name, std::initializer_list<XmlAttribute> attributes)
{
	m_text += '<';
	m_text += name;
	for (const auto &[attribute, value] : attributes) {
		m_text += ' ';
		m_text += attribute;
		m_text += "=\"";
		m_text += escapeXml(value);
		m_text += '"';
	}
}

std::string escapeXml(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (const char c : text) {
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		case '\'':
			out += "&apos;";
			break;
		default:
			out += c;
		}
	}
	return out;
}

std::string numberText(double value)
{
	char buffer[32];
	const double whole = std::round(value);
	const auto result = std::abs(value - whole) < 1e-9 && std::abs(whole) < 1e15
		? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(whole))
		: std::to_chars(buffer, buffer + sizeof buffer, value);
	return std::string(buffer, result.ptr);
}

} // namespace onvif
