// Fuzz target: the markup scan against TinyXML's own reading. A text the scan
// lets through never makes the parser nest deeper or build more elements than
// the bounds allow, even where the parse fails part-way.
#include <cstddef>
#include <cstdint>
#include <string>

#include <tinyxml.h>

#include "config/MarkupScan.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/TinyXmlTree.h"

namespace {

constexpr MarkupBounds kBounds{ 4, 16, false };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	if (scanMarkup(text, kBounds) != MarkupVerdict::within)
		return 0;
	TiXmlDocument document;
	document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
	const fuzz::TinyXmlTree tree = fuzz::treeOf(document);
	// An empty element may sit one level below the deepest open one.
	fuzz::require(tree.depth <= kBounds.maxDepth + 1,
		      "the parser nests no deeper than the scan allows");
	fuzz::require(tree.elements <= kBounds.maxElements,
		      "the parser builds no more elements than the scan allows");
	return 0;
}
