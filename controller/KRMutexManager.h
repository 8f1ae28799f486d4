// Scoped lock of a platform mutex.
#pragma once

#include "controller/LockOwner.h"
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

/// A KRMutexManager that records this thread in \a owner while it holds the mutex.
class SNS_TSA_SCOPED_CAPABILITY OwnedLockScope
{
public:
	OwnedLockScope(KRMutex &mutex, LockOwner &owner, const char *file, int line)
		SNS_TSA_ACQUIRE(mutex);
	~OwnedLockScope() SNS_TSA_RELEASE();
	OwnedLockScope(const OwnedLockScope &) = delete;
	OwnedLockScope &operator=(const OwnedLockScope &) = delete;

private:
	KRMutexManager m_lock;
	LockOwner &m_owner;
};

/// Locks the controller's mutex until the end of the enclosing scope, recording the
/// holder in the controller's m_lockOwner.
#define SNS_LOCK_SCOPE(mutex)                                                                      \
	OwnedLockScope sns_scoped_lock_(mutex, m_lockOwner, __FILE__, __LINE__)
