// Work handed to one thread: the thread that owns the session runs each job
// in turn, so requests from many threads reach the controller one at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class JobQueue
{
public:
	/// Runs \a job on the serving thread and returns once it ran; false when
	/// the queue closed before it could run. What the job throws is thrown here.
	bool call(std::function<void()> job);

	/// Runs the jobs on this thread until close(); between jobs, calls \a idle
	/// at least every \a interval.
	void serve(std::chrono::milliseconds interval, const std::function<void()> &idle);

	/// Ends serve() after the running job; waiting calls return false.
	void close();

private:
	struct Job;

	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::deque<std::shared_ptr<Job>> m_jobs;
	bool m_closed = false;
};
