// The simulated ISP's journal on the page's event stream.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

class EventHub;

/// Publishes the journal's new lines as "journal" events and keeps its tail
/// for the snapshot. Used from one thread.
class JournalFeed
{
public:
	explicit JournalFeed(EventHub &hub) : m_hub(hub) { }

	/// Publishes what the journal gained since the last call.
	void publish();

private:
	EventHub &m_hub;
	std::size_t m_next = 0;
	std::deque<std::string> m_tail;
};
