#include "onvif/StyleReader.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "onvif/Xml.h"

namespace onvif {
namespace {

/// A style is a file of the camera, larger than a request but as shallow.
constexpr XmlLimits kStyleLimits{ std::size_t{ 1024 } * 1024, 32, 20000 };

/// The attribute \a name of \a element as a \a T; nothing when absent or
/// not such a number.
template <typename T>
std::optional<T> numberAttribute(const TiXmlElement &element, const char *name)
{
	const char *text = element.Attribute(name);
	if (!text)
		return std::nullopt;
	T value{};
	const char *end = text + std::strlen(text);
	const auto result = std::from_chars(text, end, value);
	if (result.ec != std::errc() || result.ptr != end)
		return std::nullopt;
	return value;
}

StyleControl readControl(const TiXmlElement &element)
{
	StyleControl control;
	const char *type = element.Attribute("type");
	control.type = type ? type : "";
	control.min = numberAttribute<double>(element, "min");
	control.max = numberAttribute<double>(element, "max");
	control.step = numberAttribute<double>(element, "step");
	for (const TiXmlElement *option = element.FirstChildElement("option"); option;
	     option = option->NextSiblingElement("option")) {
		const std::optional<int> index = numberAttribute<int>(*option, "index");
		const char *label = option->Attribute("label");
		if (index)
			control.choices.push_back({ *index, label ? label : "" });
	}
	return control;
}

/// Adds the control elements below \a root in document order, without recursion.
void collect(const TiXmlElement &root, StyleControls &controls)
{
	std::vector<const TiXmlElement *> pending{ &root };
	while (!pending.empty()) {
		const TiXmlElement *element = pending.back();
		pending.pop_back();
		if (std::strcmp(element->Value(), "control") == 0) {
			const std::optional<int> key = numberAttribute<int>(*element, "id");
			const char *type = element->Attribute("type");
			if (key && !(type && std::strcmp(type, "placeholder") == 0))
				controls.emplace(*key, readControl(*element));
			continue;
		}
		// Children go on in reverse, so that the first is taken next.
		const std::size_t at = pending.size();
		for (const TiXmlElement *child = element->FirstChildElement(); child;
		     child = child->NextSiblingElement())
			pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(at), child);
	}
}

} // namespace

StyleControls readStyleControls(std::string_view style)
{
	StyleControls controls;
	const XmlMessage message(style, kStyleLimits);
	if (message.root())
		collect(*message.root(), controls);
	return controls;
}

} // namespace onvif
