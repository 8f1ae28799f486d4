// Style document: TinyXML document with in-memory parsing and serialisation.
#pragma once

#include <string>

#include <tinyxml.h>

/// Nesting depth above which a text is refused before TinyXML's recursive parser sees it.
inline constexpr int kStyleMaxDepth = 128;

/// Parses without tracking rows and columns: nothing reads an error position.
class StyleDocument : public TiXmlDocument
{
public:
	StyleDocument() { SetTabSize(0); }

	/// Replaces the document by the parse of UTF-8 \a text; false, with the
	/// document empty, on a parse error, text after the last node, a null text, a
	/// text nested deeper than kStyleMaxDepth, or one that TinyXML would read past
	/// the end of.
	bool LoadMem(const char *text);
	/// As LoadMem for a text that this library printed from a document it parsed
	/// with LoadMem: its nesting is known to be within kStyleMaxDepth, so it is not
	/// scanned again.
	bool LoadPrinted(const char *text);
	/// The whole document as TinyXML prints it.
	void getXmlString(std::string &out) const;

private:
	bool parseWhole(const char *text);
};
