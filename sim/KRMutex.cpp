// Platform mutex: plain mutual exclusion; the lock site is not recorded. Lock calls that
// wait for another holder are counted for tests.
#include "platform/KRMutex.h"

#include <atomic>
#include <cstddef>

#include "sim/sim.h"

namespace {

std::atomic<std::size_t> g_waitingLocks{ 0 };

} // namespace

KRMutex::KRMutex() = default;

KRMutex::~KRMutex() = default;

void KRMutex::Lock(const char *, int)
{
	if (m_mutex.try_lock())
		return;
	++g_waitingLocks;
	m_mutex.lock();
	--g_waitingLocks;
}

bool KRMutex::TryLock(const char *, int)
{
	return m_mutex.try_lock();
}

void KRMutex::Unlock(const char *, int)
{
	m_mutex.unlock();
}

namespace sim {

std::size_t waitingLocks()
{
	return g_waitingLocks.load();
}

} // namespace sim
