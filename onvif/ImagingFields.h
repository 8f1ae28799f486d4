// The field map: ONVIF imaging settings and the parameter keys behind them,
// with the ranges and choices of the live style.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "onvif/StyleReader.h"

namespace onvif {

enum class FieldKind {
	mode, ///< a choice of ONVIF tokens
	number, ///< the key's value as it is
	normalized, ///< the key's range as 0.0 to 1.0
	shutter, ///< a shutter code as microseconds of its label ("1/25": 40000)
	metres, ///< a distance code as metres of its label ("30 cm": 0.3)
};

/// One ONVIF token and a key value it stands for. A token's first entry is the
/// value it sets; further entries are values it reports.
struct ModeToken {
	std::string_view token;
	int value;
};

struct FieldDef {
	std::string_view settingsPath; ///< below ImagingSettings, "Exposure/Gain"
	std::string_view optionsPath; ///< below ImagingOptions
	int key;
	FieldKind kind;
	std::span<const ModeToken> modes = {};
	bool ispList = false; ///< the ISP's list of allowed values narrows the style's
	int companionKey = 0; ///< set to companionValue with the field (0: none)
	int companionValue = 0;
};

/// Every mapped field, in the schema's order of the settings.
std::span<const FieldDef> fieldDefs();

/// A value of a discrete field: its ONVIF number and the key's value.
struct Choice {
	double onvif;
	int camera;
};

/// A field that a channel's style offers, with what it allows.
struct OfferedField {
	const FieldDef *def = nullptr;
	double min = 0; ///< the key's range (number and normalized fields without choices)
	double max = 0;
	double step = 1;
	std::vector<Choice> choices; ///< ascending ONVIF values, when the field is discrete
	std::vector<std::string_view> tokens; ///< the modes offered
	bool hasCompanion = false; ///< the style has the companion key
};

/// Key to the values the ISP allows (only for fields with ispList).
using AllowedValues = std::map<int, std::vector<int>>;

/// The fields that \a controls offer, in the order of fieldDefs().
std::vector<OfferedField> offerFields(const StyleControls &controls, const AllowedValues &allowed);

/// The ONVIF text of \a camera, the key's value; nothing when the field cannot
/// express it.
std::optional<std::string> reportValue(const OfferedField &field, int camera);

/// The key value that an ONVIF text asks for.
struct Accepted {
	bool ok = false;
	int camera = 0;
	std::string why; ///< when not ok
};

/// Checks \a text against \a field: a mode must be offered (one that reports as
/// the \a current value keeps it), a number must lie in the range and is snapped
/// to the nearest allowed value.
Accepted acceptValue(const OfferedField &field, std::string_view text, int current);

/// Microseconds of a shutter label ("1/25", "1"); nothing for another text.
std::optional<double> shutterMicros(std::string_view label);

/// Metres of a distance label ("30 cm", "1.5 m"); nothing for another text.
std::optional<double> labelMetres(std::string_view label);

/// The number of an xs:float text; nothing when it is none or not finite.
std::optional<double> parseFloat(std::string_view text);

} // namespace onvif
