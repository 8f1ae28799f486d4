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

	/// Queues \a job for the serving thread and returns at once; \a dropped
	/// runs instead (on the closing thread) when the queue closes before the
	/// job ran. False, with neither run, when the queue is closed already.
	/// Neither may throw.
	bool post(std::function<void()> job, std::function<void()> dropped);

	/// Runs the jobs on this thread until close(); between jobs, calls \a idle
	/// at least every \a interval.
	void serve(std::chrono::milliseconds interval, const std::function<void()> &idle);

	/// From a job on the serving thread: runs the jobs that wait now, so that
	/// a long job lets the others through between its slices.
	void runWaiting();

	/// Ends serve() after the running job; waiting jobs are dropped.
	void close();

private:
	struct Job {
		std::function<void()> work;
		std::function<void()> dropped;
	};

	/// Takes the first waiting job; the lock is held.
	Job take();

	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::deque<Job> m_jobs;
	bool m_closed = false;
};
