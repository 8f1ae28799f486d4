// Depth-first walk over a style element tree, without recursion.
#pragma once

#include <tinyxml.h>

#include "config/DecimalInt.h"

enum class Walk { Descend, Skip, Stop };

/// Visits \a start and its descendants in document order, an element before its
/// children. The visitor returns Descend, Skip (leave out its children) or Stop;
/// it may change the children of an element it skips. False when stopped.
template <typename Visit> bool walkElements(TiXmlElement *start, Visit &&visit)
{
	TiXmlElement *element = start;
	while (element) {
		const Walk step = visit(*element);
		if (step == Walk::Stop)
			return false;
		TiXmlElement *next = step == Walk::Descend ? element->FirstChildElement() : nullptr;
		while (!next) {
			if (element == start)
				return true;
			next = element->NextSiblingElement();
			if (!next)
				element = element->Parent()->ToElement();
		}
		element = next;
	}
	return true;
}

/// The decimal value of \a element's "id" into \a value; false without one or beyond an int.
inline bool elementId(const TiXmlElement &element, int &value)
{
	const char *id = element.Attribute("id");
	return id && decimalInt(id, value);
}

/// True when \a element carries an "id" whose decimal value is \a cmd.
inline bool hasCmdId(const TiXmlElement &element, int cmd)
{
	int value = 0;
	return elementId(element, value) && value == cmd;
}
