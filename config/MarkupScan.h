// Bounds on the markup of a text, checked before TinyXML's recursive parser sees it.
#pragma once

#include <cstddef>
#include <string_view>

/// Limits a text's markup must keep.
struct MarkupBounds {
	int maxDepth; ///< open elements inside each other; an empty one may sit below them
	std::size_t maxElements;
	bool refuseDoctype; ///< refuse "<!" markup other than comments and CDATA sections
};

enum class MarkupVerdict {
	within,
	tooDeep,
	tooManyElements,
	doctype,
	unreadable, ///< TinyXML would read past the end of the text
};

/// Reads \a text as TinyXML reads UTF-8, without building it, and checks the
/// elements it would build against \a bounds. Characters are stepped as TinyXML
/// steps them (UTF-8 lead bytes and character references can carry a '<' or a
/// quote along), so markup the parser never sees is not counted, and no markup
/// it nests is missed. Where the parser would stop at an error the scan may go
/// on: it never finds less nesting than the parser builds before it stops.
MarkupVerdict scanMarkup(std::string_view text, const MarkupBounds &bounds);
