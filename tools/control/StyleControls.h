// The controls of a UI style text, by tab, in style order.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// One choice of a choice control.
struct StyleOption {
	std::string index;
	std::string label;
};

/// One control element; the attributes that the style gives.
struct StyleControl {
	int key = 0;
	std::string type;
	std::string label;
	std::optional<std::string> min;
	std::optional<std::string> max;
	std::optional<std::string> step;
	std::optional<std::string> unit;
	std::optional<std::string> value; ///< the factory value
	std::vector<StyleOption> options;
};

struct StyleTab {
	std::string key;
	std::string label;
	std::vector<StyleControl> controls;
};

/// The tabs of \a style and the controls anywhere below each; empty when the
/// text does not parse.
std::vector<StyleTab> readStyleTabs(const std::string &style);

/// The first control of \a key; null when the style has none.
const StyleControl *findControl(const std::vector<StyleTab> &tabs, int key);
