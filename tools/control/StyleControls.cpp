/*
 * Turns the text of a UI style into tabs of controls and finds a control by its key. readStyleTabs
 * parses the text and gives each tab element directly below the root to readTab, which walks that
 * tab and has readControl copy out attributes and options. The results are copies, so they outlive
 * the parsed document, which ends with the call.
 */
#include "tools/control/StyleControls.h"

#include <climits>
#include <cstring>

#include "config/StyleDocument.h"
#include "config/StyleWalk.h"
#include "tools/control/Numbers.h"

namespace {

// An absent attribute gives nullopt and an empty one gives "", so callers can tell the two apart.
std::optional<std::string> attribute(const TiXmlElement &element, const char *name)
{
	const char *value = element.Attribute(name);
	return value ? std::optional<std::string>(value) : std::nullopt;
}

StyleControl readControl(const TiXmlElement &element, int key)
{
	StyleControl control;
	control.key = key;
	control.type = attribute(element, "type").value_or("");
	control.label = attribute(element, "label").value_or("");
	control.min = attribute(element, "min");
	control.max = attribute(element, "max");
	control.step = attribute(element, "step");
	control.unit = attribute(element, "unit");
	control.value = attribute(element, "value");
	for (const TiXmlElement *option = element.FirstChildElement("option"); option;
	     option = option->NextSiblingElement("option")) {
		// An option without an index is left out; one without a label stays, with an empty label.
		if (const char *index = option->Attribute("index"))
			control.options.push_back(
				{ index, attribute(*option, "label").value_or("") });
	}
	return control;
}

StyleTab readTab(TiXmlElement &element)
{
	StyleTab tab{ attribute(element, "key").value_or(""),
		      attribute(element, "label").value_or(""),
		      {} };
	// A control element without an id counts as a plain container: it is not listed, but the walk
	// goes on below it.
	walkElements(&element, [&](TiXmlElement &child) {
		if (std::strcmp(child.Value(), "control") != 0 || !child.Attribute("id"))
			return Walk::Descend;
		// The library keeps no value for an id that is not a whole number from 0.
		if (int key = 0; parseInt(child.Attribute("id"), 0, INT_MAX, key))
			tab.controls.push_back(readControl(child, key));
		return Walk::Skip;
	});
	return tab;
}

} // namespace

std::vector<StyleTab> readStyleTabs(const std::string &style)
{
	StyleDocument document;
	std::vector<StyleTab> tabs;
	if (style.empty() || !document.LoadMem(style.c_str()) || !document.RootElement())
		return tabs;
	for (TiXmlElement *tab = document.RootElement()->FirstChildElement("tab"); tab;
	     tab = tab->NextSiblingElement("tab"))
		tabs.push_back(readTab(*tab));
	return tabs;
}

// The pointer leads into tabs, so it holds only while that vector lives unchanged.
const StyleControl *findControl(const std::vector<StyleTab> &tabs, int key)
{
	for (const StyleTab &tab : tabs)
		for (const StyleControl &control : tab.controls)
			if (control.key == key)
				return &control;
	return nullptr;
}
