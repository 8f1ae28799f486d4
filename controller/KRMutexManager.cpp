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
