#include "config/StyleDocument.h"

#include <cstdint>
#include <cstring>

#include "config/MarkupScan.h"

bool StyleDocument::LoadMem(const char *text)
{
	Clear();
	constexpr MarkupBounds kBounds{ kStyleMaxDepth, SIZE_MAX, false };
	if (!text || scanMarkup(text, kBounds) != MarkupVerdict::within)
		return false;
	return parseWhole(text);
}

bool StyleDocument::LoadPrinted(const char *text)
{
	Clear();
	return text && parseWhole(text);
}

bool StyleDocument::parseWhole(const char *text)
{
	// TinyXML keeps what it parsed before an error, and stops silently at text
	// after a node (returning where): either way the document is dropped whole.
	const char *end = Parse(text, nullptr, TIXML_ENCODING_UTF8);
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
