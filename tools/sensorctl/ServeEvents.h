// The page's event stream fed by the control layer's change events.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/control/Controls.h"

class EventHub;

/// The object of GET /api/state and of the "state" event.
nlohmann::ordered_json stateJson(const ControlState &state);

/// Publishes "state", "values" and "controls" events as the controls change,
/// and keeps the snapshot a new stream starts with.
class ServeEvents : public ControlObserver
{
public:
	explicit ServeEvents(EventHub &hub) : m_hub(hub) { }

	void valuesChanged(int scheme, const std::map<int, int> &changed,
			   const std::map<int, int> &all) override;
	void stateChanged(const ControlState &state) override;
	void controlsChanged() override;

private:
	EventHub &m_hub;
};
