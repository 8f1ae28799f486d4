// The size of the element tree TinyXML builds, walked without recursion.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <tinyxml.h>

namespace fuzz {

struct TinyXmlTree {
	int depth = 0; ///< the deepest element's level; the document is level 0
	std::size_t elements = 0;
};

/// The tree of \a document, which may hold what a parse built before an error.
inline TinyXmlTree treeOf(const TiXmlDocument &document)
{
	TinyXmlTree tree;
	std::vector<std::pair<const TiXmlNode *, int>> pending{ { &document, 0 } };
	while (!pending.empty()) {
		const auto [node, depth] = pending.back();
		pending.pop_back();
		if (depth > tree.depth)
			tree.depth = depth;
		for (const TiXmlElement *child = node->FirstChildElement(); child;
		     child = child->NextSiblingElement()) {
			++tree.elements;
			pending.emplace_back(child, depth + 1);
		}
	}
	return tree;
}

} // namespace fuzz
