#include "tools/sensorctl/JobQueue.h"

#include <exception>
#include <future>

bool JobQueue::call(std::function<void()> work)
{
	std::promise<bool> ran;
	std::future<bool> done = ran.get_future();
	const bool queued = post(
		[&] {
			try {
				work();
				ran.set_value(true);
			} catch (...) {
				ran.set_exception(std::current_exception());
			}
		},
		[&] { ran.set_value(false); });
	return queued && done.get();
}

bool JobQueue::post(std::function<void()> job, std::function<void()> dropped)
{
	std::lock_guard lock(m_mutex);
	if (m_closed)
		return false;
	m_jobs.push_back({ std::move(job), std::move(dropped) });
	m_changed.notify_all();
	return true;
}

void JobQueue::serve(std::chrono::milliseconds interval, const std::function<void()> &idle)
{
	std::unique_lock lock(m_mutex);
	auto nextIdle = std::chrono::steady_clock::now() + interval;
	while (!m_closed) {
		m_changed.wait_until(lock, nextIdle,
				     [this] { return m_closed || !m_jobs.empty(); });
		if (!m_jobs.empty() && !m_closed) {
			Job job = take();
			lock.unlock();
			job.work();
			lock.lock();
		}
		if (std::chrono::steady_clock::now() >= nextIdle) {
			lock.unlock();
			idle();
			lock.lock();
			nextIdle = std::chrono::steady_clock::now() + interval;
		}
	}
	std::deque<Job> dropped;
	dropped.swap(m_jobs);
	lock.unlock();
	for (Job &job : dropped)
		job.dropped();
}

void JobQueue::runWaiting()
{
	std::unique_lock lock(m_mutex);
	for (std::size_t count = m_jobs.size(); count > 0 && !m_closed && !m_jobs.empty();
	     --count) {
		Job job = take();
		lock.unlock();
		job.work();
		lock.lock();
	}
}

void JobQueue::close()
{
	std::lock_guard lock(m_mutex);
	m_closed = true;
	m_changed.notify_all();
}

JobQueue::Job JobQueue::take()
{
	Job job = std::move(m_jobs.front());
	m_jobs.pop_front();
	return job;
}
