// Requests that wait for the session at most a while: one that the session has
// not taken by its deadline is answered for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/sensorctl/HttpRoutes.h"

/// The answer of one request that waits for the session.
class WaitingReply
{
public:
	explicit WaitingReply(HttpReply reply) : m_reply(std::move(reply)) { }

	/// True for the session, once, when the request has not been answered: then
	/// the session alone answers it, with finish.
	bool take();
	/// The session's answer, after take.
	void finish(HttpResponse response);
	/// Answers \a response unless the session took the request first.
	void expire(HttpResponse response);

private:
	enum State { waiting, taken, answered };
	std::atomic<int> m_state{ waiting };
	HttpReply m_reply;
};

class WaitDeadlines
{
public:
	/// Requests wait at most \a wait; a thread of this object answers the late ones
	/// with 503.
	explicit WaitDeadlines(std::chrono::milliseconds wait);
	~WaitDeadlines();
	WaitDeadlines(const WaitDeadlines &) = delete;
	WaitDeadlines &operator=(const WaitDeadlines &) = delete;

	/// Starts the wait of a request answered through \a reply.
	std::shared_ptr<WaitingReply> watch(HttpReply reply);

private:
	using Clock = std::chrono::steady_clock;
	struct Watched {
		Clock::time_point deadline;
		std::weak_ptr<WaitingReply> reply;
	};

	void run();

	const std::chrono::milliseconds m_wait;
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::deque<Watched> m_watched; ///< in deadline order: every wait is as long
	bool m_ending = false;
	std::thread m_thread;
};
