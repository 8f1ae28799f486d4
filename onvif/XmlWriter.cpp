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

namespace {

/// What stands for a byte that does not begin a character XML allows.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// The length of the UTF-8 sequence at the front of \a text when it encodes a
/// character XML 1.0 allows; 0 otherwise.
std::size_t xmlCharLength(std::string_view text)
{
	const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
	const unsigned char lead = byte(0);
	if (lead < 0x80)
		return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
	const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
	if (length == 0 || lead > 0xF4 || text.size() < length)
		return 0;
	char32_t code = lead & (0x7F >> length);
	for (std::size_t i = 1; i < length; ++i) {
		if ((byte(i) & 0xC0) != 0x80)
			return 0;
		code = code << 6 | (byte(i) & 0x3F);
	}
	constexpr char32_t kLeast[] = { 0, 0, 0x80, 0x800, 0x10000 };
	const bool allowed = code >= kLeast[length] && code <= 0x10FFFF
		&& (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
	return allowed ? length : 0;
}

} // namespace

std::string escapeXml(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (std::size_t at = 0; at < text.size();) {
		const std::size_t length = xmlCharLength(text.substr(at));
		if (length == 0) {
			out += kReplacement;
			++at;
			continue;
		}
		if (length > 1) {
			out += text.substr(at, length);
			at += length;
			continue;
		}
		switch (const char c = text[at++]) {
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
