#include "onvif/ImagingFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>

#include "onvif/XmlWriter.h"

namespace onvif {
namespace {

constexpr double kTolerance = 1e-6;
constexpr double kMicrosPerSecond = 1e6;

// Key values a token stands for; the first entry of a token is the one it sets.
constexpr std::array<ModeToken, 2> kOnOff = { { { "OFF", 0 }, { "ON", 1 } } };
// Shutter, gain and iris priority leave the exposure to the camera: automatic.
constexpr std::array<ModeToken, 5> kExposureModes
	= { { { "AUTO", 0 }, { "MANUAL", 4 }, { "AUTO", 1 }, { "AUTO", 2 }, { "AUTO", 3 } } };
// Semi-automatic focus refocuses by itself after a zoom: automatic.
constexpr std::array<ModeToken, 3> kFocusModes
	= { { { "AUTO", 0 }, { "MANUAL", 1 }, { "AUTO", 2 } } };
// The filter is on by day; a timed switch changes by itself: automatic.
constexpr std::array<ModeToken, 4> kIrCutModes
	= { { { "AUTO", 0 }, { "ON", 1 }, { "OFF", 2 }, { "AUTO", 3 } } };
// The camera's automatic WDR is on.
constexpr std::array<ModeToken, 3> kWdrModes = { { { "OFF", 0 }, { "ON", 1 }, { "ON", 2 } } };
// The presets hold fixed gains: manual.
constexpr std::array<ModeToken, 5> kWhiteBalanceModes
	= { { { "AUTO", 0 }, { "MANUAL", 1 }, { "MANUAL", 2 }, { "MANUAL", 3 }, { "MANUAL", 4 } } };

using K = FieldKind;

const std::array<FieldDef, 25> kFields = { {
	{ "BacklightCompensation/Mode", "BacklightCompensation/Mode", 128, K::mode, kOnOff },
	{ "BacklightCompensation/Level", "BacklightCompensation/Level", 130, K::number },
	{ "Brightness", "Brightness", 34, K::number },
	{ "ColorSaturation", "ColorSaturation", 2337, K::number },
	{ "Contrast", "Contrast", 2353, K::number },
	{ "Exposure/Mode", "Exposure/Mode", 16, K::mode, kExposureModes },
	{ "Exposure/MaxExposureTime", "Exposure/MaxExposureTime", 49, K::shutter, {}, true },
	{ "Exposure/MaxGain", "Exposure/MaxGain", 65, K::number },
	{ "Exposure/ExposureTime", "Exposure/ExposureTime", 50, K::shutter, {}, true },
	{ "Exposure/Gain", "Exposure/Gain", 66, K::number },
	// A fixed iris position needs the automatic iris off.
	{ "Exposure/Iris", "Exposure/Iris", 82, K::number, {}, true, 80, 0 },
	{ "Focus/AutoFocusMode", "Focus/AutoFocusModes", 1536, K::mode, kFocusModes },
	{ "Focus/NearLimit", "Focus/NearLimit", 1537, K::metres, {}, true },
	{ "IrCutFilter", "IrCutFilterModes", 144, K::mode, kIrCutModes },
	{ "Sharpness", "Sharpness", 2321, K::number },
	{ "WideDynamicRange/Mode", "WideDynamicRange/Mode", 2368, K::mode, kWdrModes },
	{ "WideDynamicRange/Level", "WideDynamicRange/Level", 2369, K::number },
	{ "WhiteBalance/Mode", "WhiteBalance/Mode", 768, K::mode, kWhiteBalanceModes },
	{ "WhiteBalance/CrGain", "WhiteBalance/YrGain", 770, K::number },
	{ "WhiteBalance/CbGain", "WhiteBalance/YbGain", 771, K::number },
	{ "Extension/ImageStabilization/Mode", "Extension/ImageStabilization/Mode", 2416, K::mode,
	  kOnOff },
	{ "Extension/ImageStabilization/Level", "Extension/ImageStabilization/Level", 2417,
	  K::number },
	{ "Extension/Extension/Extension/Defogging/Mode",
	  "Extension/Extension/Extension/DefoggingOptions/Mode", 2400, K::mode, kOnOff },
	{ "Extension/Extension/Extension/Defogging/Level",
	  "Extension/Extension/Extension/DefoggingOptions/Level", 2401, K::normalized },
	{ "Extension/Extension/Extension/NoiseReduction/Level",
	  "Extension/Extension/Extension/NoiseReductionOptions/Level", 2313, K::normalized },
} };

bool isChoiceControl(const StyleControl &control)
{
	return control.type == "combo" || control.type == "switch";
}

bool allowedBy(const AllowedValues &allowed, int key, int value)
{
	const auto list = allowed.find(key);
	return list == allowed.end() || list->second.empty()
		|| std::find(list->second.begin(), list->second.end(), value) != list->second.end();
}

/// The first entry of each token, whose value the style offers.
bool offerModes(const StyleControl &control, OfferedField &field)
{
	if (!isChoiceControl(control))
		return false;
	std::vector<std::string_view> seen;
	for (const ModeToken &mode : field.def->modes) {
		if (std::find(seen.begin(), seen.end(), mode.token) != seen.end())
			continue;
		seen.push_back(mode.token);
		if (std::any_of(control.choices.begin(), control.choices.end(),
				[&](const StyleChoice &c) { return c.index == mode.value; }))
			field.tokens.push_back(mode.token);
	}
	return !field.tokens.empty();
}

/// Discrete values from the labels of a choice control.
bool offerLabelled(const StyleControl &control, const AllowedValues &allowed, OfferedField &field)
{
	if (!isChoiceControl(control))
		return false;
	for (const StyleChoice &choice : control.choices) {
		const std::optional<double> value = field.def->kind == FieldKind::shutter
			? shutterMicros(choice.label)
			: labelMetres(choice.label);
		if (value && allowedBy(allowed, field.def->key, choice.index))
			field.choices.push_back({ *value, choice.index });
	}
	return !field.choices.empty();
}

/// A range of a numeric control, or the ISP's list of values inside it.
bool offerRange(const StyleControl &control, const AllowedValues &allowed, OfferedField &field)
{
	if (isChoiceControl(control) || control.type == "button" || !control.min || !control.max)
		return false;
	// A key holds a whole 32-bit value: the style's range is cut to those (NaN stays).
	field.min = std::max(std::ceil(*control.min), static_cast<double>(INT_MIN));
	field.max = std::min(std::floor(*control.max), static_cast<double>(INT_MAX));
	field.step = control.step && *control.step > 0 ? *control.step : 1;
	const auto list = allowed.find(field.def->key);
	if (field.def->kind == FieldKind::normalized)
		return field.min < field.max;
	if (!field.def->ispList || list == allowed.end() || list->second.empty())
		return field.min <= field.max;
	for (const int value : list->second)
		if (value >= field.min && value <= field.max)
			field.choices.push_back({ static_cast<double>(value), value });
	return !field.choices.empty();
}

bool offer(const StyleControl &control, const AllowedValues &allowed, OfferedField &field)
{
	switch (field.def->kind) {
	case FieldKind::mode:
		return offerModes(control, field);
	case FieldKind::shutter:
	case FieldKind::metres:
		return offerLabelled(control, allowed, field);
	case FieldKind::number:
	case FieldKind::normalized:
		break;
	}
	return offerRange(control, allowed, field);
}

std::string_view tokenOf(const OfferedField &field, int camera)
{
	for (const ModeToken &mode : field.def->modes)
		if (mode.value == camera)
			return mode.token;
	return {};
}

Accepted acceptMode(const OfferedField &field, std::string_view text, int current)
{
	if (std::find(field.tokens.begin(), field.tokens.end(), text) == field.tokens.end())
		return { false, 0,
			 std::string(field.def->settingsPath) + " " + std::string(text)
				 + " is not offered" };
	if (tokenOf(field, current) == text)
		return { true, current, {} };
	// Offered tokens come from the modes, so the first entry is there.
	const auto mode = std::find_if(field.def->modes.begin(), field.def->modes.end(),
				       [&](const ModeToken &m) { return m.token == text; });
	return { true, mode->value, {} };
}

Accepted outOfRange(const OfferedField &field, std::string_view text, double low, double high)
{
	return { false, 0,
		 std::string(field.def->settingsPath) + " " + std::string(text) + " is outside "
			 + numberText(low) + " to " + numberText(high) };
}

Accepted acceptChoice(const OfferedField &field, std::string_view text, double value)
{
	const double low = field.choices.front().onvif;
	const double high = field.choices.back().onvif;
	if (value < low - kTolerance || value > high + kTolerance)
		return outOfRange(field, text, low, high);
	const Choice *nearest = &field.choices.front();
	for (const Choice &choice : field.choices)
		if (std::abs(choice.onvif - value) < std::abs(nearest->onvif - value))
			nearest = &choice;
	return { true, nearest->camera, {} };
}

Accepted acceptRange(const OfferedField &field, std::string_view text, double value)
{
	const bool normalized = field.def->kind == FieldKind::normalized;
	const double low = normalized ? 0 : field.min;
	const double high = normalized ? 1 : field.max;
	if (value < low - kTolerance || value > high + kTolerance)
		return outOfRange(field, text, low, high);
	const double camera = normalized ? field.min + value * (field.max - field.min) : value;
	const double steps = std::round((camera - field.min) / field.step);
	// A step too fine to count the range in (the count overflows) leaves the value.
	const double snapped = std::isfinite(steps)
		? std::min(field.max, field.min + steps * field.step)
		: camera;
	return { true, static_cast<int>(std::lround(snapped)), {} };
}

} // namespace

std::span<const FieldDef> fieldDefs()
{
	return kFields;
}

std::vector<OfferedField> offerFields(const StyleControls &controls, const AllowedValues &allowed)
{
	std::vector<OfferedField> fields;
	for (const FieldDef &def : kFields) {
		const auto control = controls.find(def.key);
		if (control == controls.end())
			continue;
		OfferedField field;
		field.def = &def;
		field.hasCompanion = def.companionKey != 0 && controls.count(def.companionKey) != 0;
		if (!offer(control->second, allowed, field))
			continue;
		std::sort(field.choices.begin(), field.choices.end(),
			  [](const Choice &a, const Choice &b) { return a.onvif < b.onvif; });
		fields.push_back(std::move(field));
	}
	return fields;
}

std::optional<std::string> reportValue(const OfferedField &field, int camera)
{
	if (field.def->kind == FieldKind::mode) {
		const std::string_view token = tokenOf(field, camera);
		return token.empty() ? std::nullopt : std::optional<std::string>(token);
	}
	if (!field.choices.empty()) {
		for (const Choice &choice : field.choices)
			if (choice.camera == camera)
				return numberText(choice.onvif);
		return std::nullopt;
	}
	if (field.def->kind == FieldKind::normalized)
		return numberText((camera - field.min) / (field.max - field.min));
	return numberText(camera);
}

Accepted acceptValue(const OfferedField &field, std::string_view text, int current)
{
	if (field.def->kind == FieldKind::mode)
		return acceptMode(field, text, current);
	const std::optional<double> value = parseFloat(text);
	if (!value)
		return { false, 0,
			 std::string(field.def->settingsPath) + " \"" + std::string(text)
				 + "\" is not a number" };
	return field.choices.empty() ? acceptRange(field, text, *value)
				     : acceptChoice(field, text, *value);
}

std::optional<double> parseFloat(std::string_view text)
{
	if (text.starts_with('+'))
		text.remove_prefix(1);
	double value = 0;
	const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
	if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()
	    || !std::isfinite(value))
		return std::nullopt;
	return value;
}

std::optional<double> shutterMicros(std::string_view label)
{
	const bool fraction = label.starts_with("1/");
	const std::optional<double> number = parseFloat(fraction ? label.substr(2) : label);
	if (!number || *number <= 0)
		return std::nullopt;
	return std::round(fraction ? kMicrosPerSecond / *number : kMicrosPerSecond * *number);
}

std::optional<double> labelMetres(std::string_view label)
{
	const bool centimetres = label.ends_with("cm");
	if (!centimetres && !label.ends_with("m"))
		return std::nullopt;
	label.remove_suffix(centimetres ? 2 : 1);
	while (label.ends_with(' '))
		label.remove_suffix(1);
	const std::optional<double> number = parseFloat(label);
	if (!number || *number < 0)
		return std::nullopt;
	return centimetres ? *number / 100 : *number;
}

} // namespace onvif
