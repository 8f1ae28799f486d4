// Fuzz target: the markup scan against TinyXML's own reading. A text the scan
// lets through never makes the parser nest deeper or build more elements than
// the bounds allow, even where the parse fails part-way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "config/MarkupScan.h"
#include "fuzz/FuzzCheck.h"

namespace {

constexpr MarkupBounds kBounds{ 4, 16, false };

struct Built {
	int depth = 0;
	std::size_t elements = 0;
};

Built built(const TiXmlDocument &document)
{
	Built result;
	std::vector<std::pair<const TiXmlNode *, int>> pending{ { &document, 0 } };
	while (!pending.empty()) {
		const auto [node, depth] = pending.back();
		pending.pop_back();
		if (depth > result.depth)
			result.depth = depth;
		for (const TiXmlElement *child = node->FirstChildElement(); child;
		     child = child->NextSiblingElement()) {
			++result.elements;
			pending.emplace_back(child, depth + 1);
		}
	}
	return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	if (scanMarkup(text, kBounds) != MarkupVerdict::within)
		return 0;
	TiXmlDocument document;
	document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
	const Built tree = built(document);
	// An empty element may sit one level below the deepest open one.
	fuzz::require(tree.depth <= kBounds.maxDepth + 1,
		      "the parser nests no deeper than the scan allows");
	fuzz::require(tree.elements <= kBounds.maxElements,
		      "the parser builds no more elements than the scan allows");
	return 0;
}
