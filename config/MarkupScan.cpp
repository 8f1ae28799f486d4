#include "config/MarkupScan.h"

#include <algorithm>
#include <array>

#include <tinyxml.h>

namespace {

/// TinyXML's white space: isspace() of the C locale.
bool isBlank(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

/// TinyXML takes every byte from 127 up for a letter.
bool startsName(char c)
{
	const auto byte = static_cast<unsigned char>(c);
	return byte >= 127 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
		|| c == '_';
}

bool continuesName(char c)
{
	return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

bool isHexDigit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char asciiLower(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether \a text starts with \a lower, ASCII letters in any case.
bool startsWithNoCase(std::string_view text, std::string_view lower)
{
	if (text.size() < lower.size())
		return false;
	for (std::size_t i = 0; i < lower.size(); ++i)
		if (asciiLower(text[i]) != lower[i])
			return false;
	return true;
}

/// Whether \a text starts with an attribute TinyXML reads in the XML declaration.
bool startsDeclarationAttribute(std::string_view text)
{
	constexpr std::array<std::string_view, 3> kNames{ "version", "encoding", "standalone" };
	return std::any_of(kNames.begin(), kNames.end(),
			   [text](std::string_view name) { return startsWithNoCase(text, name); });
}

class Scan
{
public:
	Scan(std::string_view text, const MarkupBounds &bounds) : m_text(text), m_bounds(bounds) { }

	MarkupVerdict run()
	{
		if (m_text.find('\0') != std::string_view::npos)
			return MarkupVerdict::unreadable;
		std::size_t at = 0;
		while (at < m_text.size() && m_verdict == MarkupVerdict::within)
			at = m_text[at] == '<' ? markup(at) : character(at);
		return m_verdict;
	}

private:
	std::size_t markup(std::size_t at)
	{
		const std::string_view rest = m_text.substr(at);
		if (rest.starts_with("<!--"))
			return past(at + 4, "-->");
		if (rest.starts_with("<![CDATA["))
			return past(at + 9, "]]>");
		if (rest.starts_with("<!") && m_bounds.refuseDoctype)
			return stop(MarkupVerdict::doctype);
		if (startsWithNoCase(rest, "<?xml"))
			return declaration(at + 5);
		if (rest.starts_with("</") && m_depth > 0)
			return endTag(at);
		if (rest.size() > 1 && startsName(rest[1]))
			return startTag(at);
		// Anything else, an end tag outside every element too, is an unknown
		// node that ends at its first '>'.
		const std::size_t end = m_text.find('>', at);
		return end == std::string_view::npos ? m_text.size() : end + 1;
	}

	/// Index past the character at \a at, stepped as TinyXML's character reader
	/// steps text and attribute values.
	std::size_t character(std::size_t at)
	{
		if (m_text[at] == '&')
			return reference(at);
		const auto length = static_cast<std::size_t>(
			TiXmlBase::utf8ByteTable[static_cast<unsigned char>(m_text[at])]);
		if (length == 0 || length > m_text.size() - at)
			return stop(MarkupVerdict::unreadable);
		return at + length;
	}

	/// A numeric character reference runs to the first ';' when the digits just
	/// before it go back to the 'x' or '#' (whatever lies before that); the
	/// parser stops at one that does not.
	std::size_t reference(std::size_t at)
	{
		if (m_text.size() - at < 3 || m_text[at + 1] != '#')
			return at + 1;
		const bool hex = m_text[at + 2] == 'x';
		const char mark = hex ? 'x' : '#';
		const std::size_t from = hex ? at + 3 : at + 2;
		const std::size_t semicolon = m_text.find(';', from);
		if (semicolon == std::string_view::npos)
			return stop(MarkupVerdict::unreadable);
		for (std::size_t i = semicolon - 1; m_text[i] != mark; --i)
			if (hex ? !isHexDigit(m_text[i]) : !(m_text[i] >= '0' && m_text[i] <= '9'))
				return stop(MarkupVerdict::unreadable);
		return semicolon + 1;
	}

	/// Index past the quoted value that starts at \a at.
	std::size_t quoted(std::size_t at)
	{
		const char quote = m_text[at];
		std::size_t i = at + 1;
		while (i < m_text.size() && m_verdict == MarkupVerdict::within) {
			if (m_text[i] == quote)
				return i + 1;
			i = character(i);
		}
		return stop(MarkupVerdict::unreadable);
	}

	/// Outside its values a start tag is read byte by byte; it ends at its first
	/// '>' there.
	std::size_t startTag(std::size_t at)
	{
		std::size_t i = at + 1;
		while (i < m_text.size() && m_verdict == MarkupVerdict::within) {
			const char c = m_text[i];
			if (c == '>')
				return opened(m_text[i - 1] == '/', i + 1);
			i = c == '"' || c == '\'' ? quoted(i) : i + 1;
		}
		return stop(MarkupVerdict::unreadable);
	}

	std::size_t opened(bool selfClosing, std::size_t next)
	{
		if (++m_elements > m_bounds.maxElements)
			return stop(MarkupVerdict::tooManyElements);
		if (!selfClosing && ++m_depth > m_bounds.maxDepth)
			return stop(MarkupVerdict::tooDeep);
		return next;
	}

	std::size_t endTag(std::size_t at)
	{
		--m_depth;
		return past(at + 2, ">");
	}

	/// The XML declaration ends at its first '>' outside the values of its
	/// version, encoding and standalone attributes.
	std::size_t declaration(std::size_t from)
	{
		std::size_t i = from;
		while (i < m_text.size() && m_verdict == MarkupVerdict::within) {
			if (m_text[i] == '>')
				return i + 1;
			i = blanks(i);
			if (startsDeclarationAttribute(m_text.substr(i)))
				i = declarationAttribute(i);
			else
				while (i < m_text.size() && m_text[i] != '>' && !isBlank(m_text[i]))
					++i;
		}
		return stop(MarkupVerdict::unreadable);
	}

	std::size_t declarationAttribute(std::size_t at)
	{
		std::size_t i = at;
		while (i < m_text.size() && continuesName(m_text[i]))
			++i;
		i = blanks(i);
		if (i == m_text.size() || m_text[i] != '=')
			return stop(MarkupVerdict::unreadable);
		i = blanks(i + 1);
		if (i == m_text.size())
			return stop(MarkupVerdict::unreadable);
		if (m_text[i] == '"' || m_text[i] == '\'')
			return quoted(i);
		while (i < m_text.size() && !isBlank(m_text[i]) && m_text[i] != '/'
		       && m_text[i] != '>') {
			if (m_text[i] == '"' || m_text[i] == '\'')
				return stop(MarkupVerdict::unreadable);
			++i;
		}
		return i;
	}

	/// Index past the white space at \a at, byte order marks included.
	std::size_t blanks(std::size_t at) const
	{
		std::size_t i = at;
		while (i < m_text.size()) {
			const std::string_view rest = m_text.substr(i);
			if (rest.starts_with("\xEF\xBB\xBF") || rest.starts_with("\xEF\xBF\xBE")
			    || rest.starts_with("\xEF\xBF\xBF"))
				i += 3;
			else if (isBlank(m_text[i]))
				++i;
			else
				break;
		}
		return i;
	}

	std::size_t past(std::size_t from, std::string_view end)
	{
		const std::size_t hit = m_text.find(end, from);
		if (hit == std::string_view::npos)
			return stop(MarkupVerdict::unreadable);
		return hit + end.size();
	}

	std::size_t stop(MarkupVerdict verdict)
	{
		m_verdict = verdict;
		return m_text.size();
	}

	std::string_view m_text;
	const MarkupBounds &m_bounds;
	int m_depth = 0;
	std::size_t m_elements = 0;
	MarkupVerdict m_verdict = MarkupVerdict::within;
};

} // namespace

MarkupVerdict scanMarkup(std::string_view text, const MarkupBounds &bounds)
{
	return Scan(text, bounds).run();
}
