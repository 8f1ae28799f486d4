// Style document: TinyXML document with in-memory parsing and serialisation.
#pragma once

#include <string>

#include <tinyxml.h>

/// Nesting depth above which a text is refused before TinyXML's recursive parser sees it.
inline constexpr int kStyleMaxDepth = 128;

class StyleDocument : public TiXmlDocument
{
public:
	/// Replaces the document by the parse of \a text; false, with the document
	/// empty, on a parse error, text after the last node, a null text, a text
	/// nested deeper than kStyleMaxDepth, or a text that ends inside a UTF-8
	/// sequence (TinyXML would read past its end).
	bool LoadMem(const char *text, TiXmlEncoding encoding = TIXML_ENCODING_UTF8);
	/// The whole document as TinyXML prints it.
	void getXmlString(std::string &out) const;
};

/// True when the element nesting of \a text stays within \a maxDepth (conservative scan).
bool styleDepthWithin(const char *text, int maxDepth);
