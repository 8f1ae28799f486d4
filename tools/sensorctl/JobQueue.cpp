#include "tools/sensorctl/JobQueue.h"

#include <exception>

struct JobQueue::Job {
	std::function<void()> work;
	enum class State { waiting, done, dropped } state = State::waiting;
	std::exception_ptr error;
};

bool JobQueue::call(std::function<void()> work)
{
	auto job = std::make_shared<Job>();
	job->work = std::move(work);
	std::unique_lock lock(m_mutex);
	if (m_closed)
		return false;
	m_jobs.push_back(job);
	m_changed.notify_all();
	m_changed.wait(lock, [&] { return job->state != Job::State::waiting; });
	if (job->error)
		std::rethrow_exception(job->error);
	return job->state == Job::State::done;
}

void JobQueue::serve(std::chrono::milliseconds interval, const std::function<void()> &idle)
{
	std::unique_lock lock(m_mutex);
	auto nextIdle = std::chrono::steady_clock::now() + interval;
	while (!m_closed) {
		m_changed.wait_until(lock, nextIdle,
				     [this] { return m_closed || !m_jobs.empty(); });
		if (!m_jobs.empty() && !m_closed) {
			std::shared_ptr<Job> job = m_jobs.front();
			m_jobs.pop_front();
			lock.unlock();
			try {
				job->work();
			} catch (...) {
				job->error = std::current_exception();
			}
			lock.lock();
			job->state = Job::State::done;
			m_changed.notify_all();
		}
		if (std::chrono::steady_clock::now() >= nextIdle) {
			lock.unlock();
			idle();
			lock.lock();
			nextIdle = std::chrono::steady_clock::now() + interval;
		}
	}
	for (const std::shared_ptr<Job> &job : m_jobs)
		job->state = Job::State::dropped;
	m_jobs.clear();
	m_changed.notify_all();
}

void JobQueue::close()
{
	std::lock_guard lock(m_mutex);
	m_closed = true;
	m_changed.notify_all();
}
