/*
 * Reads a channel's controls from the live style, joins them with the ISP's published value lists,
 * and decides whether a value may be set. The read functions share one builder, which turns each
 * style control into a ControlInfo and then adds published keys that the style lacks. The refusal
 * check finds the key's entry and tries range, options and ISP list in turn, reporting the first
 * objection. A missing rule is nullopt and restricts nothing, whereas an empty ISP list allows no
 * value.
 */
#include "tools/control/ControlSet.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "controller/ISensorController.h"
#include "tools/control/ControlNames.h"
#include "tools/control/Numbers.h"

namespace {

// Absent text and text that parseInteger rejects both give nullopt, which rangeRefusal then treats
// as no bound on that side.
std::optional<long long> wholeNumber(const std::optional<std::string> &text)
{
	long long number = 0;
	if (!text || !parseInteger(*text, LLONG_MIN, LLONG_MAX, number))
		return std::nullopt;
	return number;
}

std::optional<std::vector<int>> publishedRange(ISensorController &controller, int key)
{
	if (std::find(std::begin(kPublishedRangeKeys), std::end(kPublishedRangeKeys), key)
	    == std::end(kPublishedRangeKeys))
		return std::nullopt;
	int ispDefault = 0;
	std::string range;
	if (!controller.getSensorParamRange(key, ispDefault, range))
		return std::nullopt;
	std::vector<int> values;
	std::istringstream stream(range);
	// Stops at the first token that is not an int: "0 1 x 3" gives 0 and 1.
	for (int value = 0; stream >> value;)
		values.push_back(value);
	return values;
}

ControlInfo describe(ISensorController &controller, const StyleTab &tab,
		     const StyleControl &control, bool askIsp)
{
	ControlInfo info;
	info.key = control.key;
	info.tab = tab.key;
	info.tabLabel = tab.label;
	info.style = control;
	info.min = wholeNumber(control.min);
	info.max = wholeNumber(control.max);
	// An index beyond 32 bits stands for no value a key can hold.
	for (const StyleOption &option : control.options)
		if (long long index = 0; parseInteger(option.index, INT_MIN, INT_MAX, index))
			info.options.push_back(static_cast<int>(index));
	// When the ISP is not asked, allowed stays nullopt, so allowedRefusal passes every value of
	// this key.
	if (askIsp)
		info.allowed = publishedRange(controller, control.key);
	return info;
}

// An option whose index does not parse compares as nullopt and so never matches; one without a
// label is passed over, leaving a later duplicate index to supply it.
std::string labelOf(const ControlInfo &info, int index)
{
	for (const StyleOption &option : info.style.options)
		if (wholeNumber(option.index) == index && !option.label.empty())
			return " (" + option.label + ")";
	return {};
}

/// "0 (Normal), 1 (Horizontal)", or the values alone without \a labels.
std::string listText(const std::vector<int> &values, const ControlInfo *labels)
{
	std::string text;
	for (int value : values)
		text += (text.empty() ? "" : ", ") + std::to_string(value)
			+ (labels ? labelOf(*labels, value) : "");
	return text;
}

bool listed(const std::vector<int> &values, int value)
{
	return std::find(values.begin(), values.end(), value) != values.end();
}

bool choosesByOptions(const ControlInfo &info)
{
	return info.style.type == "combo" || info.style.type == "switch";
}

// Both bounds are inclusive: with min 0 and max 100, 100 passes and 120 gives "must be from 0 to
// 100".
std::optional<std::string> rangeRefusal(const ControlInfo &info, int value)
{
	const bool below = info.min && value < *info.min;
	const bool above = info.max && value > *info.max;
	if (!below && !above)
		return std::nullopt;
	if (info.min && info.max)
		return "must be from " + std::to_string(*info.min) + " to "
			+ std::to_string(*info.max);
	return below ? "must be at least " + std::to_string(*info.min)
		     : "must be at most " + std::to_string(*info.max);
}

std::optional<std::string> optionRefusal(const ControlInfo &info, int value)
{
	if (!choosesByOptions(info) || listed(info.options, value))
		return std::nullopt;
	// A switch for which the style lists no options accepts any value here, while a combo without
	// options is refused below.
	if (info.options.empty() && info.style.options.empty() && info.style.type == "switch")
		return std::nullopt;
	if (info.options.empty())
		return std::string("has no option that the ISP allows");
	return "must be one of " + listText(info.options, &info);
}

std::optional<std::string> allowedRefusal(const ControlInfo &info, int value)
{
	if (!info.allowed || listed(*info.allowed, value))
		return std::nullopt;
	if (info.allowed->empty())
		return std::string("has no value that the ISP allows");
	return "must be one of the ISP's allowed values " + listText(*info.allowed, nullptr);
}

} // namespace

ControlSet ControlSet::read(ISensorController &controller)
{
	return readWith(controller, [](int) { return true; });
}

ControlSet ControlSet::readFor(ISensorController &controller, const std::vector<int> &keys)
{
	return readWith(controller, [&](int key) {
		return std::find(keys.begin(), keys.end(), key) != keys.end();
	});
}

// The predicate limits only the ISP queries; every style control is kept, whether its key is
// wanted or not.
template <typename Wanted>
ControlSet ControlSet::readWith(ISensorController &controller, Wanted wanted)
{
	ControlSet set;
	for (const StyleTab &tab : readStyleTabs(controller.getUIStyleFile()))
		for (const StyleControl &control : tab.controls)
			set.m_controls.push_back(
				describe(controller, tab, control, wanted(control.key)));
	for (int key : kPublishedRangeKeys) {
		// Keys found in the style were already handled by describe(), so skipping them avoids a
		// second query and a duplicate entry.
		if (set.find(key) || !wanted(key))
			continue;
		if (std::optional<std::vector<int>> allowed = publishedRange(controller, key)) {
			ControlInfo info;
			info.key = key;
			info.style.key = key;
			info.allowed = std::move(allowed);
			set.m_controls.push_back(std::move(info));
		}
	}
	return set;
}

// The pointer refers into m_controls, so it must not outlive this set.
const ControlInfo *ControlSet::find(int key) const
{
	auto at = std::find_if(m_controls.begin(), m_controls.end(),
			       [key](const ControlInfo &info) { return info.key == key; });
	return at == m_controls.end() ? nullptr : &*at;
}

std::optional<std::string> ControlSet::refusal(int key, int value) const
{
	const ControlInfo *info = find(key);
	if (!info)
		return std::nullopt;
	std::optional<std::string> why = rangeRefusal(*info, value);
	if (!why)
		why = optionRefusal(*info, value);
	if (!why)
		why = allowedRefusal(*info, value);
	if (!why)
		return std::nullopt;
	return controlName(key) + " " + *why + ", not " + std::to_string(value);
}

// Order counts, but labels and tabs do not. A list that readFor() left unasked differs from the
// same list fetched by read(), so compare sets read for the same keys.
bool ControlSet::sameRules(const ControlSet &other) const
{
	auto rules = [](const ControlInfo &info) {
		return std::tie(info.key, info.min, info.max, info.options, info.allowed);
	};
	return std::equal(m_controls.begin(), m_controls.end(), other.m_controls.begin(),
			  other.m_controls.end(), [&](const ControlInfo &a, const ControlInfo &b) {
				  return rules(a) == rules(b);
			  });
}
