#include "tools/sensorctl/WaitDeadlines.h"

bool WaitingReply::take()
{
	int expected = waiting;
	return m_state.compare_exchange_strong(expected, taken);
}

void WaitingReply::finish(HttpResponse response)
{
	m_state = answered;
	m_reply(std::move(response));
}

void WaitingReply::expire(HttpResponse response)
{
	int expected = waiting;
	if (m_state.compare_exchange_strong(expected, answered))
		m_reply(std::move(response));
}

WaitDeadlines::WaitDeadlines(std::chrono::milliseconds wait)
	: m_wait(wait), m_thread([this] { run(); })
{
}

WaitDeadlines::~WaitDeadlines()
{
	{
		std::lock_guard lock(m_mutex);
		m_ending = true;
	}
	m_changed.notify_all();
	m_thread.join();
}

std::shared_ptr<WaitingReply> WaitDeadlines::watch(HttpReply reply)
{
	auto waiting = std::make_shared<WaitingReply>(std::move(reply));
	{
		std::lock_guard lock(m_mutex);
		m_watched.push_back({ Clock::now() + m_wait, waiting });
	}
	m_changed.notify_all();
	return waiting;
}

void WaitDeadlines::run()
{
	std::unique_lock lock(m_mutex);
	while (!m_ending) {
		if (m_watched.empty()) {
			m_changed.wait(lock);
			continue;
		}
		const Watched first = m_watched.front();
		if (Clock::now() < first.deadline) {
			m_changed.wait_until(lock, first.deadline);
			continue;
		}
		m_watched.pop_front();
		lock.unlock();
		if (std::shared_ptr<WaitingReply> reply = first.reply.lock())
			reply->expire(httpError(503, "the session is busy; try again"));
		lock.lock();
	}
}
