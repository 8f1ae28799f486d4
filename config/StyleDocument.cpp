#include "config/StyleDocument.h"

#include <cstring>

namespace {

/// Index just past the first \a end at or after \a from; the text's length when absent.
size_t skipPast(const char *text, size_t from, const char *end)
{
	const char *hit = std::strstr(text + from, end);
	return hit ? static_cast<size_t>(hit - text) + std::strlen(end) : std::strlen(text);
}

/// Scans one start tag from its "<"; sets \a selfClosing. Returns the index past
/// its ">" or 0 when the tag holds a quote that does not open an attribute value.
size_t scanStartTag(const char *text, size_t at, bool &selfClosing)
{
	char lastSignificant = 0;
	for (size_t i = at + 1; text[i]; ++i) {
		const char c = text[i];
		if (c == '"' || c == '\'') {
			if (lastSignificant != '=')
				return 0;
			const char *close = std::strchr(text + i + 1, c);
			if (!close)
				return 0;
			i = static_cast<size_t>(close - text);
			lastSignificant = c;
			continue;
		}
		if (c == '>') {
			selfClosing = lastSignificant == '/';
			return i + 1;
		}
		if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
			lastSignificant = c;
	}
	selfClosing = true;
	return std::strlen(text);
}

/// False when one of the last bytes of \a text leads a UTF-8 sequence longer than
/// what is left of the text: TinyXML's character reader would step over the
/// terminator and read past the text.
bool endsWithWholeSequences(const char *text)
{
	constexpr size_t kLongestSequence = 4;
	const size_t length = std::strlen(text);
	for (size_t i = length >= kLongestSequence ? length - kLongestSequence + 1 : 0; i < length;
	     ++i) {
		const int sequence = TiXmlBase::utf8ByteTable[static_cast<unsigned char>(text[i])];
		if (static_cast<size_t>(sequence) > length - i)
			return false;
	}
	return true;
}

} // namespace

bool styleDepthWithin(const char *text, int maxDepth)
{
	int depth = 0;
	size_t i = 0;
	while (text[i]) {
		if (text[i] != '<') {
			++i;
			continue;
		}
		const char *p = text + i;
		if (std::strncmp(p, "<!--", 4) == 0) {
			i = skipPast(text, i + 4, "-->");
		} else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
			i = skipPast(text, i + 9, "]]>");
		} else if (p[1] == '?' || p[1] == '!') {
			i = skipPast(text, i + 1, ">");
		} else if (p[1] == '/') {
			depth = depth > 0 ? depth - 1 : 0;
			i = skipPast(text, i + 1, ">");
		} else {
			bool selfClosing = false;
			const size_t next = scanStartTag(text, i, selfClosing);
			if (next == 0)
				return false;
			if (!selfClosing && ++depth > maxDepth)
				return false;
			i = next;
		}
	}
	return true;
}

bool StyleDocument::LoadMem(const char *text, TiXmlEncoding encoding)
{
	Clear();
	if (!text || !styleDepthWithin(text, kStyleMaxDepth))
		return false;
	return parseWhole(text, encoding);
}

bool StyleDocument::LoadPrinted(const char *text)
{
	Clear();
	return text && parseWhole(text, TIXML_ENCODING_UTF8);
}

bool StyleDocument::parseWhole(const char *text, TiXmlEncoding encoding)
{
	if (!endsWithWholeSequences(text))
		return false;
	// TinyXML keeps what it parsed before an error, and stops silently at text
	// after a node (returning where): either way the document is dropped whole.
	const char *end = Parse(text, nullptr, encoding);
	if (Error() || (end && end[std::strspn(end, " \t\r\n")] != '\0')) {
		Clear();
		return false;
	}
	return true;
}

void StyleDocument::getXmlString(std::string &out) const
{
	TiXmlPrinter printer;
	Accept(&printer);
	out = printer.Str();
}
