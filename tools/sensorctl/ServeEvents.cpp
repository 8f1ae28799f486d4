/*
 * Turns change notifications from the control layer into named JSON messages for the event hub.
 * State and values messages go out together with a snapshot under the same name, while the
 * controls message carries an empty object and no snapshot.
 */
#include "tools/sensorctl/ServeEvents.h"

#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonText.h"

using Json = nlohmann::ordered_json;

namespace {

Json valuesJson(int scheme, const std::map<int, int> &values)
{
	Json object = Json::object();
	for (const auto &[key, value] : values)
		object[std::to_string(key)] = value;
	return Json{ { "scheme", scheme }, { "values", object } };
}

} // namespace

Json stateJson(const ControlState &state)
{
	Json json;
	json["status"] = state.status;
	json["type"] = state.type;
	json["version"] = state.version;
	// A negative dayNight becomes JSON null, 0 becomes "day" and any other number "night".
	json["day_night"]
		= state.dayNight < 0 ? Json() : Json(state.dayNight == 0 ? "day" : "night");
	json["scheme"] = state.scheme;
	json["schemes"] = state.schemes;
	json["mode"] = state.mode;
	json["time"] = state.time;
	json["channel"] = state.channel;
	json["simulated"] = true;
	return json;
}

void ServeEvents::valuesChanged(int scheme, const std::map<int, int> &changed,
				const std::map<int, int> &all)
{
	// The live message holds the changed values alone, but the snapshot holds all of them, so a
	// stream that starts later doesn't depend on messages it missed.
	m_hub.publish(eventMessage("values", jsonText(valuesJson(scheme, changed))), "values",
		      eventMessage("values", jsonText(valuesJson(scheme, all))));
}

void ServeEvents::stateChanged(const ControlState &state)
{
	const std::string message = eventMessage("state", jsonText(stateJson(state)));
	m_hub.publish(message, "state", message);
}

void ServeEvents::controlsChanged()
{
	m_hub.publish(eventMessage("controls", "{}"));
}
