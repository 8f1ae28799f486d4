// Reference counts for the callable wrappers, pooled for the life of the process.
//
// A count that is handed back goes to a free list and is never freed, so the
// unLock that follows a returnbackRefCount always finds it valid; rebinding a
// pooled count takes its lock, so it waits for that unLock.
#include "platform/RefCount.h"

#include <vector>

namespace {

struct CountPool {
	std::mutex mutex;
	std::vector<ref_count *> free;
};

/// Never destroyed: counts may still be unlocked during static destruction.
CountPool &pool()
{
	static CountPool *instance = new CountPool;
	return *instance;
}

} // namespace

ref_count::ref_count(void *pointer) : m_pPointer(pointer), m_nCount(1)
{
}

int ref_count::lock()
{
	m_mutex.lock();
	return 0;
}

int ref_count::unLock()
{
	m_mutex.unlock();
	return 0;
}

void *ref_count::getPointer() const
{
	return m_pPointer;
}

int ref_count::inc_reference() const
{
	if (m_nCount <= 0)
		return 0;
	return ++m_nCount;
}

int ref_count::dec_reference()
{
	if (m_nCount > 0)
		--m_nCount;
	return m_nCount;
}

void ref_count::rebind(void *pointer)
{
	std::lock_guard guard(m_mutex);
	m_pPointer = pointer;
	m_nCount = 1;
}

RefCountManager &RefCountManager::getInstance()
{
	static RefCountManager instance;
	return instance;
}

ref_count *RefCountManager::retrieveRefCount(void *pointer, const char *)
{
	ref_count *count = nullptr;
	{
		std::lock_guard guard(pool().mutex);
		if (!pool().free.empty()) {
			count = pool().free.back();
			pool().free.pop_back();
		}
	}
	if (!count)
		return new ref_count(pointer);
	count->rebind(pointer);
	return count;
}

void RefCountManager::returnbackRefCount(ref_count *count, const char *)
{
	if (!count)
		return;
	std::lock_guard guard(pool().mutex);
	pool().free.push_back(count);
}
