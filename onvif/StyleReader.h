// The controls of a live UI style text, by key.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace onvif {

struct StyleChoice {
	int index = 0;
	std::string label;
};

/// One control of the style: the attributes the field map reads.
struct StyleControl {
	std::string type;
	std::optional<double> min;
	std::optional<double> max;
	std::optional<double> step;
	std::vector<StyleChoice> choices; ///< the option children with an index
};

/// Key to control; the first control of a key counts, placeholders do not.
using StyleControls = std::map<int, StyleControl>;

/// The controls of \a style; empty when it does not parse.
StyleControls readStyleControls(std::string_view style);

} // namespace onvif
