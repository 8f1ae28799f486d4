// Platform mutex. The file and line name the lock site.
#pragma once

#include <mutex>

class KRMutex
{
public:
	KRMutex();
	~KRMutex();
	KRMutex(const KRMutex &) = delete;
	KRMutex &operator=(const KRMutex &) = delete;

	void Lock(const char *file, int line);
	/// Takes the mutex only when it is free; true when taken.
	bool TryLock(const char *file, int line);
	void Unlock(const char *file, int line);

private:
	std::mutex m_mutex;
};
