// Platform mutex: plain mutual exclusion; the lock site is not recorded.
#include "platform/KRMutex.h"

KRMutex::KRMutex() = default;

KRMutex::~KRMutex() = default;

void KRMutex::Lock(const char *, int)
{
	m_mutex.lock();
}

bool KRMutex::TryLock(const char *, int)
{
	return m_mutex.try_lock();
}

void KRMutex::Unlock(const char *, int)
{
	m_mutex.unlock();
}
