// The typed control layer over one controller, shared by the command line,
// the page and other network services: checked sets, scheme switches and the
// change events of values and state. No HTTP, no simulator, no polling here.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/control/ControlSet.h"

class ISensorController;

struct ControlValue {
	int key = 0;
	int value = 0;
};

/// What the controller reports of itself.
struct ControlState {
	int status = 0;
	int type = 0;
	std::string version;
	int dayNight = -1; ///< 0 day, 1 night, -1 when the read failed
	int scheme = -1;
	int schemes = 0; ///< user schemes; scheme == schemes is the factory set
	int mode = 0;
	std::string time; ///< the device's local clock, HH:MM
	int channel = 1;

	bool operator==(const ControlState &) const = default;
};

/// Told of changes on the thread that made them, after the controller's call
/// returned (no lock of the controller is held).
class ControlObserver
{
public:
	virtual ~ControlObserver() = default;
	/// Values of the current scheme \a scheme that changed (every one the
	/// first time); \a all holds every value.
	virtual void valuesChanged(int scheme, const std::map<int, int> &changed,
				   const std::map<int, int> &all)
		= 0;
	virtual void stateChanged(const ControlState &state) = 0;
	/// The ranges, options or allowed lists of the controls changed.
	virtual void controlsChanged() = 0;
};

/// A set refused before anything was sent; the text names what is allowed.
class ValueRefused : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};

/// Used from one thread (the session's), except readState().
class Controls
{
public:
	Controls(ISensorController &controller, int channel, int schemeCount);
	Controls(const Controls &) = delete;
	Controls &operator=(const Controls &) = delete;

	ISensorController &controller() { return m_controller; }
	int schemeCount() const { return m_schemeCount; }

	/// The controls as the live style and the ISP describe them now; the
	/// observers hear when their rules differ from the last description.
	ControlSet describe();

	/// Something may have changed the ranges the ISP allows: with observers,
	/// describes the controls again so that they hear of a change.
	void recheckRules();

	/// Sends \a values (setParameters with their pair text, saving when
	/// \a save) once every one is allowed by the live style and the ISP's
	/// lists; the controller's result. Throws ValueRefused for the first that
	/// is not, and sends nothing.
	int set(const std::vector<ControlValue> &values, bool save);

	bool switchScheme(int scheme);
	bool setMode(int mode);

	/// Another operation ran that may have changed values or state: the
	/// observers hear what did.
	void changed();
	/// A cheap look between operations: a scheme switch that the scheme
	/// thread made (the scheme number only), or a new minute of the clock.
	void look();

	/// The state read now, day/night included; from any thread.
	ControlState readState() const;

	void addObserver(ControlObserver &observer);

private:
	ControlState stateWith(int dayNight, const std::string &version) const;
	std::vector<int> valueKeys();
	void publishValues(int scheme);
	void publishState(const ControlState &state);

	ISensorController &m_controller;
	const int m_channel;
	const int m_schemeCount;
	std::string m_version; ///< read at the first change, for the events
	std::vector<ControlObserver *> m_observers;
	std::optional<ControlSet> m_rules;
	std::vector<int> m_keys;
	std::map<int, int> m_values;
	int m_valuesScheme = -2;
	std::optional<ControlState> m_state;
};
