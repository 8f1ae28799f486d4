// The markup scan against TinyXML's own reading: whatever hides an element from a
// naive scan, the scan counts what the parser nests.
#include "config/MarkupScan.h"

#include <string>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "fuzz/TinyXmlTree.h"
#include "support/Repeated.h"

namespace markup_scan_test {

// Holds the markup scan to the nesting that TinyXML really builds. builtDepth parses a text and
// measures its tree, and the first two tests use it to prove that a case does or does not nest too
// deep before they look at the scan's verdict. The bounds are a depth of 4, 64 elements and no
// document type.
constexpr MarkupBounds kBounds{ 4, 64, true };

/// The deepest element nesting TinyXML builds from \a text, up to any error.
int builtDepth(const std::string &text)
{
	TiXmlDocument document;
	document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
	return fuzz::treeOf(document).depth;
}

struct Case {
	const char *name;
	std::string text;
};

} // namespace markup_scan_test

using namespace markup_scan_test;

TEST(MarkupScanTest, WhatTheParserNestsIsCountedHoweverItIsHidden)
{
	// Quotes hide nothing in an unknown node: it ends at the first '>', which takes the first a
	// along, so r and five more still nest 6 deep. A two-byte lead takes the '<' of the end tag
	// into its character, a four-byte lead the first three bytes, so the element stays open.
	const Case cases[] = {
		{ "plain", repeated("<a>", 6) },
		{ "inside a processing instruction", "<?x >" + repeated("<a>", 6) + "?>" },
		{ "inside the XML declaration", "<?xml >" + repeated("<a>", 6) + "?>" },
		{ "inside quotes of an unknown node", "<r><1 \"" + repeated("<a>", 6) + "\">" },
		{ "behind end tags outside every element",
		  repeated("</x>", 6) + repeated("<a>", 6) },
		{ "end tags taken by a two-byte lead", repeated("<a>\xC3</a>", 6) },
		{ "end tags taken by a four-byte lead", repeated("<a>\xF0</a>", 6) },
		{ "end tags inside a hexadecimal reference", repeated("<a>&#x</a>x1;", 6) },
		{ "end tags inside a decimal reference", repeated("<a>&#</a>#1;", 6) },
		{ "end tags taken by a lead in a value", repeated("<a v=\"\xC3\"></a>\">", 6) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_GT(builtDepth(c.text), kBounds.maxDepth); // the parser does nest it
		EXPECT_EQ(scanMarkup(c.text, kBounds), MarkupVerdict::tooDeep);
	}
}

TEST(MarkupScanTest, MarkupThatTheParserDoesNotNestIsNotCounted)
{
	// Were the four names in a value or comment counted, they and the root would make 5, one above
	// the bound.
	const Case cases[] = {
		{ "comments, CDATA and values",
		  "<a v='<b><c><d><e>'><!-- <b><c><d><e> --><![CDATA[<b><c><d><e>]]></a>" },
		{ "a declaration value holding '>'", "<?xml version=\"1>0\"?><a><b><c/></b></a>" },
		{ "references and UTF-8",
		  "<a>&lt;b&gt;&#x41;&#66;\xC3\xA9<b v=\"&quot;\xE2\x82\xAC\"/></a>" },
		{ "a lead byte taking a '<' along", "<a><b><c>\xC3<d></c></b></a>" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_LE(builtDepth(c.text), kBounds.maxDepth);
		EXPECT_EQ(scanMarkup(c.text, kBounds), MarkupVerdict::within);
	}
}

TEST(MarkupScanTest, TextsTheParserWouldReadPastTheEndOfAreUnreadable)
{
	// The explicit length of 8 keeps the NUL; without it the string would end after 3 bytes.
	const Case cases[] = {
		{ "a NUL byte", std::string("<a>\0</a>", 8) },
		{ "a cut UTF-8 sequence", "<a>\xE2\x82" },
		{ "a cut sequence in a value", "<a v=\"\xF0\x9F\"" },
		{ "an open comment", "<a><!-- x" },
		{ "an open CDATA section", "<a><![CDATA[x" },
		{ "an open value", "<a v=\"x" },
		{ "an open declaration value", "<?xml version=\"1" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(scanMarkup(c.text, kBounds), MarkupVerdict::unreadable);
	}
}

TEST(MarkupScanTest, BoundsAndDocumentTypes)
{
	// The root counts too: 1 + 64 is 65 and too many, 1 + 63 is exactly the bound and passes.
	EXPECT_EQ(scanMarkup("<a>" + repeated("<b/>", 64) + "</a>", kBounds),
		  MarkupVerdict::tooManyElements);
	EXPECT_EQ(scanMarkup("<a>" + repeated("<b/>", 63) + "</a>", kBounds),
		  MarkupVerdict::within);
	EXPECT_EQ(scanMarkup("<!DOCTYPE a><a/>", kBounds), MarkupVerdict::doctype);
	const MarkupBounds allowingDoctype{ 4, 64, false };
	EXPECT_EQ(scanMarkup("<!DOCTYPE a><a/>", allowingDoctype), MarkupVerdict::within);
}
