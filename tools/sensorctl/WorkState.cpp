#include "tools/sensorctl/WorkState.h"

#include <algorithm>

#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonText.h"

namespace {

std::string shown(const std::string &command)
{
	return command.substr(0, WorkState::kShownLength);
}

} // namespace

WorkState::WorkState(EventHub &hub) : m_hub(hub)
{
	std::lock_guard lock(m_mutex);
	publishLocked();
}

std::uint64_t WorkState::queued(const std::vector<std::string> &commands)
{
	std::lock_guard lock(m_mutex);
	const std::uint64_t ticket = m_nextTicket++;
	m_waiting.push_back(
		{ ticket, commands.size(), commands.empty() ? "" : shown(commands[0]) });
	m_waitingCommands += commands.size();
	publishLocked();
	return ticket;
}

void WorkState::left(std::uint64_t ticket)
{
	std::lock_guard lock(m_mutex);
	auto found = std::find_if(
		m_waiting.begin(), m_waiting.end(),
		[ticket](const Request &request) { return request.ticket == ticket; });
	if (found == m_waiting.end())
		return;
	m_waitingCommands -= found->commands;
	m_waiting.erase(found);
	publishLocked();
}

void WorkState::setRunning(const std::string &command)
{
	std::lock_guard lock(m_mutex);
	std::string running = shown(command);
	if (running == m_running)
		return;
	m_running = std::move(running);
	publishLocked();
}

nlohmann::ordered_json WorkState::json()
{
	std::lock_guard lock(m_mutex);
	return jsonLocked();
}

nlohmann::ordered_json WorkState::jsonLocked() const
{
	return { { "running", m_running },
		 { "waiting", m_waitingCommands },
		 { "next", m_waiting.empty() ? "" : m_waiting.front().first } };
}

void WorkState::publishLocked()
{
	const std::string message = eventMessage("jobs", jsonText(jsonLocked()));
	m_hub.publish(message, "jobs", message);
}
