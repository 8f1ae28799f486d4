// Scoped lock of a platform mutex.
#include "controller/KRMutexManager.h"

#include "platform/KRMutex.h"

KRMutexManager::KRMutexManager(KRMutex *mutex, const char *file, int line) : m_pMutex(mutex)
{
	m_pMutex->Lock(file, line);
}

KRMutexManager::~KRMutexManager()
{
	m_pMutex->Unlock(__FILE__, __LINE__);
}
