// What the session is busy with, for the page: the long command that runs and
// the commands that wait behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class EventHub;

/// Publishes {"running": TEXT, "waiting": N, "next": TEXT} as the event "jobs"
/// (and its snapshot) on each change; "running" is empty unless a long
/// command runs, "next" empty unless commands wait.
class WorkState
{
public:
	/// The longest text of a command shown; a longer one is cut.
	static constexpr std::size_t kShownLength = 100;

	explicit WorkState(EventHub &hub);

	/// Notes the commands of a request that waits; the ticket for left().
	std::uint64_t queued(const std::vector<std::string> &commands);
	/// The request of \a ticket no longer waits: it runs, or was dropped.
	void left(std::uint64_t ticket);
	/// Sets the long command that runs, empty for none.
	void setRunning(const std::string &command);

	nlohmann::ordered_json json();

private:
	struct Request {
		std::uint64_t ticket;
		std::size_t commands;
		std::string first;
	};

	nlohmann::ordered_json jsonLocked() const;
	void publishLocked();

	EventHub &m_hub;
	std::mutex m_mutex;
	std::string m_running;
	std::deque<Request> m_waiting;
	std::size_t m_waitingCommands = 0;
	std::uint64_t m_nextTicket = 0;
};
