// The controls of a channel as the live style and the ISP describe them, and
// the rule that keeps a value within what they allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/control/StyleControls.h"

class ISensorController;

/// One control: the style's attributes and what the ISP allows for it.
struct ControlInfo {
	int key = 0;
	std::string tab;
	std::string tabLabel;
	StyleControl style; ///< the attributes as the live style gives them
	std::optional<long long> min; ///< when the style's "min" is a whole number
	std::optional<long long> max;
	std::vector<int> options; ///< the indexes of a choice's options, in style order
	/// The values the ISP allows (getSensorParamRange), when it publishes them.
	std::optional<std::vector<int>> allowed;
};

/// The keys whose allowed values the ISP publishes (getSensorParamRange).
constexpr int kPublishedRangeKeys[] = { 49, 50, 82, 1537 };

class ControlSet
{
public:
	/// The controls of \a controller's live style (getUIStyleFile) in style
	/// order, each with the ISP's allowed list where it publishes one; a key
	/// with a published list that the style lacks is added after them.
	static ControlSet read(ISensorController &controller);
	/// As read(), asking the ISP for its published lists of \a keys only
	/// (what a set of those keys needs).
	static ControlSet readFor(ISensorController &controller, const std::vector<int> &keys);

	const std::vector<ControlInfo> &all() const { return m_controls; }
	/// The first control of \a key; null when there is none.
	const ControlInfo *find(int key) const;

	/// Why \a value may not be set for \a key, naming what is allowed; nullopt
	/// when it may (also for a key that nothing describes).
	std::optional<std::string> refusal(int key, int value) const;

	/// True when the two sets describe the same ranges, options and lists.
	bool sameRules(const ControlSet &other) const;

private:
	template <typename Wanted>
	static ControlSet readWith(ISensorController &controller, Wanted wanted);

	std::vector<ControlInfo> m_controls;
};
