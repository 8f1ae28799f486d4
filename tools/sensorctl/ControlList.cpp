#include "tools/sensorctl/ControlList.h"

#include <climits>
#include <optional>

#include "controller/ISensorController.h"
#include "tools/control/ControlNames.h"
#include "tools/control/Numbers.h"
#include "tools/control/StyleControls.h"
#include "tools/sensorctl/Parameters.h"

namespace {

/// A style attribute as a number when it is one, else as its text.
Json attributeValue(const std::string &text)
{
	long long number = 0;
	if (parseInteger(text, INT_MIN, INT_MAX, number))
		return number;
	return text;
}

/// The control's entry: the style's attributes, the current value and the
/// values the ISP allows, in the order the line shows them.
Json describeControl(Context &context, const StyleTab &tab, const StyleControl &control)
{
	Json entry;
	entry["tab"] = tab.key;
	entry["tab_label"] = tab.label;
	entry["name"] = controlName(control.key);
	entry["key"] = control.key;
	entry["type"] = control.type;
	const std::pair<const char *, const std::optional<std::string> &> attributes[] = {
		{ "min", control.min },	  { "max", control.max },	{ "step", control.step },
		{ "unit", control.unit }, { "default", control.value },
	};
	for (const auto &[name, value] : attributes)
		if (value)
			entry[name] = attributeValue(*value);
	int value = 0;
	if (control.value && context.controller.getParameter(control.key, value))
		entry["value"] = value;
	int ispDefault = 0;
	std::string range;
	if (context.controller.getSensorParamRange(control.key, ispDefault, range)) {
		entry["allowed"] = rangeValues(range);
	}
	entry["label"] = control.label;
	if (!control.options.empty()) {
		Json options = Json::array();
		for (const StyleOption &option : control.options)
			options.push_back({ { "index", attributeValue(option.index) },
					    { "label", option.label } });
		entry["options"] = options;
	}
	return entry;
}

std::string plainText(const Json &value)
{
	return value.is_string() ? value.get<std::string>() : value.dump();
}

/// A field's value as the line shows it: a text with blanks in quotes, a list joined by commas.
std::string fieldText(const Json &value)
{
	if (value.is_string()) {
		const std::string text = value.get<std::string>();
		if (text.find(' ') == std::string::npos)
			return text;
		return std::string(1, '"').append(text).append(1, '"');
	}
	if (!value.is_array())
		return value.dump();
	std::string text;
	for (const Json &item : value) {
		if (!text.empty())
			text += ',';
		text += fieldText(item);
	}
	return text;
}

/// "NAME KEY (TYPE) : min=A ... value=V "LABEL"", then "    INDEX: LABEL" per option.
std::string controlLines(const Json &entry)
{
	std::string line = entry["name"].get<std::string>() + " " + entry["key"].dump() + " ("
		+ entry["type"].get<std::string>() + ") :";
	for (const char *field : { "min", "max", "step", "unit", "default", "value", "allowed" })
		if (entry.contains(field))
			line += std::string(" ") + field + "=" + fieldText(entry[field]);
	line += " \"" + entry["label"].get<std::string>() + "\"\n";
	if (entry.contains("options"))
		for (const Json &option : entry["options"])
			line += "    " + plainText(option["index"]) + ": "
				+ option["label"].get<std::string>() + "\n";
	return line;
}

} // namespace

Result listControls(Context &context)
{
	Result result{ {}, {}, Json::array() };
	for (const StyleTab &tab : readStyleTabs(context.controller.getUIStyleFile())) {
		result.body += "tab " + tab.key + " \"" + tab.label + "\"\n";
		for (const StyleControl &control : tab.controls) {
			Json entry = describeControl(context, tab, control);
			result.body += controlLines(entry);
			result.data.push_back(std::move(entry));
		}
	}
	return result;
}
