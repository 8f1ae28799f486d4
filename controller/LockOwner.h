// The thread that holds a mutex, recorded by the holder itself.
#pragma once

#include <atomic>
#include <thread>

/// Set by the holder right after it takes the mutex and cleared right before it
/// releases it. Only the holder writes its own id, so a thread that reads its own
/// id holds the mutex; any other thread reads another id or none.
class LockOwner
{
public:
	void set() { m_id.store(std::this_thread::get_id()); }
	void clear() { m_id.store(std::thread::id()); }
	bool isThisThread() const { return m_id.load() == std::this_thread::get_id(); }

private:
	std::atomic<std::thread::id> m_id;
};
