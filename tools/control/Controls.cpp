/*
 * Checks values before sending them to one controller and tells observers what changed. Successful
 * sets and all scheme or mode switches end in changed(), which rereads the state, publishes it if
 * it differs, and then compares the parameter values with those last seen. look() needs the state
 * that changed() stored and does nothing until there is one. Observers are called directly from
 * within these methods.
 */
#include "tools/control/Controls.h"

#include <cstdio>

#include "controller/ISensorController.h"
#include "keyval/SensorKeyVal.h"
#include "platform/KorvelTime.h"

namespace {

/// Keys of a scheme at most (the map has fewer).
constexpr u32 kMaxKeys = 1024;

std::string clockText()
{
	KRDateTime now = KRDeviceTime::getCurrentTime();
	// The modulo keeps each number at two digits, so "HH:MM" and its terminator fit in the buffer.
	char text[8];
	std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(now.hour) % 100,
		      static_cast<unsigned>(now.minute) % 100);
	return text;
}

int readDayNight(ISensorController &controller)
{
	int state = 0;
	return controller.getDNState(state) ? (state != 0 ? 1 : 0) : -1;
}

std::string readVersion(ISensorController &controller)
{
	std::string version;
	return controller.getCameraVerInf(version) ? version : std::string();
}

// Pairs follow each other without a separator: keys 49 and 50 set to 1 and 0 give "(49,1)(50,0)".
std::string pairText(const std::vector<ControlValue> &values)
{
	std::string text;
	for (const ControlValue &item : values)
		text.append(1, '(')
			.append(std::to_string(item.key))
			.append(1, ',')
			.append(std::to_string(item.value))
			.append(1, ')');
	return text;
}

} // namespace

Controls::Controls(ISensorController &controller, int channel, int schemeCount)
	: m_controller(controller), m_channel(channel), m_schemeCount(schemeCount)
{
}

ControlSet Controls::describe()
{
	ControlSet rules = ControlSet::read(m_controller);
	// The first description has nothing to be compared with, so it notifies nobody. The new rules
	// are stored before the observers run, so an observer that calls describe() again is compared
	// with them.
	const bool differ = m_rules && !m_rules->sameRules(rules);
	m_rules = rules;
	if (differ)
		for (ControlObserver *observer : m_observers)
			observer->controlsChanged();
	return rules;
}

void Controls::recheckRules()
{
	if (!m_observers.empty())
		describe();
}

int Controls::set(const std::vector<ControlValue> &values, bool save)
{
	std::vector<int> keys;
	for (const ControlValue &item : values)
		keys.push_back(item.key);
	// The rules are read afresh for each set, because the ISP's lists may have changed since the
	// last describe().
	const ControlSet rules = ControlSet::readFor(m_controller, keys);
	for (const ControlValue &item : values)
		if (std::optional<std::string> why = rules.refusal(item.key, item.value))
			throw ValueRefused(*why);
	const int result = m_controller.setParameters(pairText(values), save);
	if (result == 0)
		changed();
	return result;
}

bool Controls::switchScheme(int scheme)
{
	const bool switched = m_controller.setParamScheme(scheme);
	// This runs even after a failed switch; changed() compares what it reads, so observers hear
	// only of real differences.
	changed();
	return switched;
}

bool Controls::setMode(int mode)
{
	const bool set = m_controller.setParamMode(mode);
	changed();
	return set;
}

void Controls::changed()
{
	if (m_observers.empty())
		return;
	// The version is read only while no state has been published; later events reuse it.
	if (!m_state)
		m_version = readVersion(m_controller);
	const ControlState state = stateWith(readDayNight(m_controller), m_version);
	// An empty m_state is unequal to any state, so the first one is always published. The clock
	// text is part of the comparison.
	if (state != m_state)
		publishState(state);
	publishValues(state.scheme);
}

void Controls::look()
{
	if (m_observers.empty() || !m_state)
		return;
	int scheme = -1;
	m_controller.getParamScheme(scheme);
	if (scheme != m_state->scheme) {
		changed();
		return;
	}
	// Day/night and version are carried over here, while stateWith() still reads scheme, mode,
	// status and type.
	if (clockText() != m_state->time)
		publishState(stateWith(m_state->dayNight, m_version));
}

ControlState Controls::readState() const
{
	// The version is read again instead of taken from m_version, which the session's thread may be
	// writing.
	return stateWith(readDayNight(m_controller), readVersion(m_controller));
}

void Controls::addObserver(ControlObserver &observer)
{
	// Only the pointer is kept and there is no removal, so the observer must outlive its use here.
	m_observers.push_back(&observer);
}

ControlState Controls::stateWith(int dayNight, const std::string &version) const
{
	ControlState state;
	m_controller.getParamScheme(state.scheme);
	m_controller.getParamMode(state.mode);
	state.status = m_controller.getSensorStatus();
	state.type = m_controller.getSensorType();
	state.version = version;
	state.dayNight = dayNight;
	state.schemes = m_schemeCount;
	state.time = clockText();
	state.channel = m_channel;
	return state;
}

std::vector<int> Controls::valueKeys()
{
	std::string text;
	if (!m_controller.getAllParameters(text))
		return {};
	std::vector<KeyVal> pairs(kMaxKeys);
	u32 count = 0;
	if (keyval_str2st(text, pairs.data(), &count, kMaxKeys) != 0)
		return {};
	std::vector<int> keys;
	for (u32 i = 0; i < count; ++i)
		keys.push_back(static_cast<int>(pairs[i].key));
	return keys;
}

void Controls::publishValues(int scheme)
{
	// The key list is fetched once and kept; an empty result is tried again on the next call.
	if (m_keys.empty())
		m_keys = valueKeys();
	std::map<int, int> changed;
	std::map<int, int> all;
	for (int key : m_keys) {
		int value = 0;
		// A key that cannot be read drops out of m_values, so it counts as changed once it can be
		// read again.
		if (!m_controller.getParameter(key, value))
			continue;
		all[key] = value;
		auto known = m_values.find(key);
		if (known == m_values.end() || known->second != value)
			changed[key] = value;
	}
	m_values = all;
	// A scheme switch is announced even when every value is equal, with an empty map of changes.
	// The initial -2 differs from the default scheme -1, so a first call is announced too.
	if (changed.empty() && scheme == m_valuesScheme)
		return;
	m_valuesScheme = scheme;
	for (ControlObserver *observer : m_observers)
		observer->valuesChanged(scheme, changed, all);
}

void Controls::publishState(const ControlState &state)
{
	m_state = state;
	for (ControlObserver *observer : m_observers)
		observer->stateChanged(state);
}
