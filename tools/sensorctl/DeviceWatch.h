// Follows the device for the web page's event stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

class EventHub;
class ISensorController;

/// Watches, from a thread of its own, the journal (each new line), the state
/// (a scheme switch also when the scheme thread makes it) and the values of
/// the current scheme, and publishes what changed. It reads the controller's
/// scheme and cached values, which send nothing to the ISP; the day/night
/// state is read after a command ran and when the scheme changed.
class DeviceWatch
{
public:
	DeviceWatch(ISensorController &controller, EventHub &hub, int channel, int schemeCount);
	~DeviceWatch();
	DeviceWatch(const DeviceWatch &) = delete;
	DeviceWatch &operator=(const DeviceWatch &) = delete;

	void start();
	void stop();

	/// Asks for a fresh look at the state and the values soon (a command ran).
	void refresh();

	/// The state read now: status, type, version, day/night, scheme, mode, time.
	nlohmann::ordered_json state();

private:
	void run();
	void poll(bool fresh);
	void publishJournal();
	void publishState(const nlohmann::ordered_json &state);
	void publishValues(int scheme);
	std::vector<int> valueKeys();

	ISensorController &m_controller;
	EventHub &m_hub;
	const int m_channel;
	const int m_schemeCount;

	std::thread m_thread;
	std::mutex m_mutex;
	std::condition_variable m_wake;
	bool m_stop = false;
	bool m_refresh = true;

	// Used by the watching thread only.
	std::size_t m_journalNext = 0;
	std::deque<std::string> m_journalTail;
	nlohmann::ordered_json m_state;
	std::vector<int> m_keys;
	std::map<int, int> m_values;
	int m_valuesScheme = -2;
	int m_dayNight = -1;
	std::string m_version;
};
