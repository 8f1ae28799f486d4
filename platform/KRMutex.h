// Platform mutex. The file and line name the lock site.
#pragma once

#include <mutex>

#include "platform/ThreadSafety.h"

class SNS_TSA_CAPABILITY("mutex") KRMutex
{
public:
	KRMutex();
	~KRMutex();
	KRMutex(const KRMutex &) = delete;
	KRMutex &operator=(const KRMutex &) = delete;

	void Lock(const char *file, int line) SNS_TSA_ACQUIRE();
	/// Takes the mutex only when it is free; true when taken.
	bool TryLock(const char *file, int line) SNS_TSA_TRY_ACQUIRE(true);
	void Unlock(const char *file, int line) SNS_TSA_RELEASE();

private:
	std::mutex m_mutex;
};
