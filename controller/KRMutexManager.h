// Scoped lock of a platform mutex.
#pragma once

#include "platform/KRMutex.h"
#include "platform/ThreadSafety.h"

/// Holds \a mutex from construction to destruction, on every path out.
class SNS_TSA_SCOPED_CAPABILITY KRMutexManager
{
public:
	KRMutexManager(KRMutex *mutex, const char *file, int line) SNS_TSA_ACQUIRE(mutex);
	~KRMutexManager() SNS_TSA_RELEASE();
	KRMutexManager(const KRMutexManager &) = delete;
	KRMutexManager &operator=(const KRMutexManager &) = delete;

private:
	KRMutex *m_pMutex;
};

/// Locks the controller's mutex until the end of the enclosing scope.
#define SNS_LOCK_SCOPE(mutex) KRMutexManager sns_scoped_lock_(&(mutex), __FILE__, __LINE__)
