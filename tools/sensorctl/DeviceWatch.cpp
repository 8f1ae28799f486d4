#include "tools/sensorctl/DeviceWatch.h"

#include <chrono>
#include <cstdio>

#include "controller/ISensorController.h"
#include "keyval/SensorKeyVal.h"
#include "platform/KorvelTime.h"
#include "sim/sim.h"
#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonText.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);
/// Journal lines of one message at most; a longer burst sends its tail.
constexpr std::size_t kMaxJournalLines = 200;
/// Journal lines a new stream starts with.
constexpr std::size_t kJournalTail = 50;
/// Keys of a scheme at most (the map has fewer).
constexpr u32 kMaxKeys = 1024;

std::string clockText()
{
	KRDateTime now = KRDeviceTime::getCurrentTime();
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

Json stateOf(ISensorController &controller, int channel, int schemeCount, int dayNight,
	     const std::string &version)
{
	int scheme = -1;
	int mode = 0;
	controller.getParamScheme(scheme);
	controller.getParamMode(mode);
	Json state;
	state["status"] = controller.getSensorStatus();
	state["type"] = controller.getSensorType();
	state["version"] = version;
	state["day_night"] = dayNight < 0 ? Json() : Json(dayNight == 0 ? "day" : "night");
	state["scheme"] = scheme;
	state["schemes"] = schemeCount;
	state["mode"] = mode;
	state["time"] = clockText();
	state["channel"] = channel;
	state["simulated"] = true;
	return state;
}

} // namespace

DeviceWatch::DeviceWatch(ISensorController &controller, EventHub &hub, int channel, int schemeCount)
	: m_controller(controller), m_hub(hub), m_channel(channel), m_schemeCount(schemeCount)
{
}

DeviceWatch::~DeviceWatch()
{
	stop();
}

void DeviceWatch::start()
{
	m_version = readVersion(m_controller);
	m_thread = std::thread([this] { run(); });
}

void DeviceWatch::stop()
{
	{
		std::lock_guard lock(m_mutex);
		m_stop = true;
	}
	m_wake.notify_all();
	if (m_thread.joinable())
		m_thread.join();
}

void DeviceWatch::refresh()
{
	{
		std::lock_guard lock(m_mutex);
		m_refresh = true;
	}
	m_wake.notify_all();
}

Json DeviceWatch::state()
{
	return stateOf(m_controller, m_channel, m_schemeCount, readDayNight(m_controller),
		       readVersion(m_controller));
}

void DeviceWatch::run()
{
	std::unique_lock lock(m_mutex);
	while (!m_stop) {
		const bool fresh = m_refresh;
		m_refresh = false;
		lock.unlock();
		poll(fresh);
		lock.lock();
		m_wake.wait_for(lock, kPollInterval, [this] { return m_stop || m_refresh; });
	}
}

void DeviceWatch::poll(bool fresh)
{
	publishJournal();
	int scheme = -1;
	m_controller.getParamScheme(scheme);
	const bool switched = scheme != m_valuesScheme;
	if (fresh || switched)
		m_dayNight = readDayNight(m_controller);
	Json state = stateOf(m_controller, m_channel, m_schemeCount, m_dayNight, m_version);
	if (state != m_state)
		publishState(state);
	if (fresh || switched)
		publishValues(scheme);
	// What the reads sent to the ISP goes out with this poll.
	publishJournal();
}

void DeviceWatch::publishJournal()
{
	std::vector<std::string> lines = sim::journalFrom(m_journalNext);
	if (lines.empty())
		return;
	Json message;
	const std::size_t skipped
		= lines.size() > kMaxJournalLines ? lines.size() - kMaxJournalLines : 0;
	message["lines"] = std::vector<std::string>(lines.begin() + skipped, lines.end());
	if (skipped > 0)
		message["skipped"] = skipped;
	for (std::string &line : lines)
		m_journalTail.push_back(std::move(line));
	while (m_journalTail.size() > kJournalTail)
		m_journalTail.pop_front();
	Json tail{ { "lines", m_journalTail } };
	m_hub.setSnapshot("journal", eventMessage("journal", jsonText(tail)));
	m_hub.publish(eventMessage("journal", jsonText(message)));
}

void DeviceWatch::publishState(const Json &state)
{
	m_state = state;
	const std::string message = eventMessage("state", jsonText(state));
	m_hub.setSnapshot("state", message);
	m_hub.publish(message);
}

void DeviceWatch::publishValues(int scheme)
{
	if (m_keys.empty())
		m_keys = valueKeys();
	Json changed = Json::object();
	Json all = Json::object();
	for (int key : m_keys) {
		int value = 0;
		if (!m_controller.getParameter(key, value))
			continue;
		const std::string name = std::to_string(key);
		all[name] = value;
		auto known = m_values.find(key);
		if (known == m_values.end() || known->second != value)
			changed[name] = value;
		m_values[key] = value;
	}
	m_valuesScheme = scheme;
	Json snapshot{ { "scheme", scheme }, { "values", all } };
	m_hub.setSnapshot("values", eventMessage("values", jsonText(snapshot)));
	if (!changed.empty())
		m_hub.publish(eventMessage(
			"values", jsonText(Json{ { "scheme", scheme }, { "values", changed } })));
}

std::vector<int> DeviceWatch::valueKeys()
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
