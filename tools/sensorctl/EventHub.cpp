#include "tools/sensorctl/EventHub.h"

#include <algorithm>

std::string eventMessage(const std::string &name, const std::string &data)
{
	return "event: " + name + "\ndata: " + data + "\n\n";
}

EventHub::Reader::Reader(EventHub &hub) : m_hub(hub)
{
}

EventHub::Reader::~Reader()
{
	std::lock_guard lock(m_hub.m_mutex);
	std::erase(m_hub.m_readers, this);
}

std::optional<std::string> EventHub::Reader::next(std::chrono::milliseconds timeout)
{
	std::unique_lock lock(m_hub.m_mutex);
	m_hub.m_changed.wait_for(lock, timeout,
				 [this] { return m_hub.m_closed || !m_queue.empty(); });
	// What was published before the close still goes out.
	if (m_queue.empty())
		return m_hub.m_closed ? std::nullopt : std::optional(std::string());
	std::string message = std::move(m_queue.front());
	m_queue.pop_front();
	return message;
}

void EventHub::Reader::setWake(std::function<void()> wake)
{
	std::lock_guard lock(m_hub.m_mutex);
	m_wake = std::move(wake);
}

std::shared_ptr<EventHub::Reader> EventHub::subscribe()
{
	auto reader = std::make_shared<Reader>(*this);
	std::lock_guard lock(m_mutex);
	if (m_closed || m_readers.size() >= kMaxReaders)
		return nullptr;
	m_readers.push_back(reader.get());
	for (const auto &[part, message] : m_snapshot)
		reader->m_queue.push_back(message);
	return reader;
}

void EventHub::publish(const std::string &message)
{
	{
		std::lock_guard lock(m_mutex);
		queueLocked(message);
	}
	m_changed.notify_all();
	wakeReaders();
}

void EventHub::publish(const std::string &message, const std::string &part,
		       const std::string &snapshot)
{
	{
		std::lock_guard lock(m_mutex);
		setSnapshotLocked(part, snapshot);
		queueLocked(message);
	}
	m_changed.notify_all();
	wakeReaders();
}

void EventHub::setSnapshotLocked(const std::string &part, const std::string &message)
{
	auto at = std::find_if(m_snapshot.begin(), m_snapshot.end(),
			       [&](const auto &entry) { return entry.first == part; });
	if (at == m_snapshot.end())
		m_snapshot.emplace_back(part, message);
	else
		at->second = message;
}

void EventHub::queueLocked(const std::string &message)
{
	if (m_closed)
		return;
	for (Reader *reader : m_readers) {
		if (reader->m_queue.size() >= kMaxQueued)
			startOver(*reader);
		else
			reader->m_queue.push_back(message);
	}
}

void EventHub::close()
{
	{
		std::lock_guard lock(m_mutex);
		m_closed = true;
	}
	m_changed.notify_all();
	wakeReaders();
}

void EventHub::wakeReaders()
{
	std::vector<std::function<void()>> wakes;
	{
		std::lock_guard lock(m_mutex);
		for (Reader *reader : m_readers)
			if (reader->m_wake)
				wakes.push_back(reader->m_wake);
	}
	for (const std::function<void()> &wake : wakes)
		wake();
}

void EventHub::startOver(Reader &reader)
{
	reader.m_queue.clear();
	reader.m_queue.push_back(eventMessage("lost", "{}"));
	for (const auto &[part, message] : m_snapshot)
		reader.m_queue.push_back(message);
}
