// Scoped lock of a platform mutex.
#include "controller/KRMutexManager.h"

// The analysis cannot see that m_pMutex is the mutex named by the declarations.
KRMutexManager::KRMutexManager(KRMutex *mutex, const char *file, int line) SNS_TSA_NO_ANALYSIS
	: m_pMutex(mutex)
{
	m_pMutex->Lock(file, line);
}

KRMutexManager::~KRMutexManager() SNS_TSA_NO_ANALYSIS
{
	m_pMutex->Unlock(__FILE__, __LINE__);
}

// The owner is set once the lock is taken and cleared before m_lock releases it.
OwnedLockScope::OwnedLockScope(KRMutex &mutex, LockOwner &owner, const char *file,
			       int line) SNS_TSA_NO_ANALYSIS : m_lock(&mutex, file, line),
							       m_owner(owner)
{
	m_owner.set();
}

OwnedLockScope::~OwnedLockScope() SNS_TSA_NO_ANALYSIS
{
	m_owner.clear();
}
