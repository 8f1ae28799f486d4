// Platform thread: onStart once, the body until stopped, then onStop.
#include "platform/GThread.h"

#include "sim/SimInternal.h"

// Runs three callables on one std::thread: onStart, the body over and over until stopped, then
// onStop. stop sets the flag before it wakes the simulated waits, so a body asleep in
// KorvelTime::wait sees it and returns, and then joins the thread.
GThread::GThread(const function<int> &body, const std::string &name, const function<int> &onStart,
		 const function<int> &onStop)
	: m_body(body), m_onStart(onStart), m_onStop(onStop), m_strName(name)
{
}

GThread::~GThread()
{
	stop();
}

bool GThread::start()
{
	if (m_thread.joinable())
		return false;
	m_bStop = false;
	m_thread = std::thread(&GThread::run, this);
	return true;
}

bool GThread::stop()
{
	if (!m_thread.joinable())
		return true;
	m_bStop = true;
	sim::detail::wakeAllWaits();
	// A thread cannot join itself, so a stop from inside the body only sets the flag, and the loop
	// ends after the current pass.
	if (m_thread.get_id() == std::this_thread::get_id())
		return true;
	m_thread.join();
	return true;
}

bool GThread::isRunning() const
{
	return m_thread.joinable();
}

const std::string &GThread::name() const
{
	return m_strName;
}

int GThread::emptyFun()
{
	return 0;
}

void GThread::run()
{
	sim::detail::bindThreadStopFlag(&m_bStop);
	m_onStart();
	while (!m_bStop)
		m_body();
	m_onStop();
	sim::detail::bindThreadStopFlag(nullptr);
}
