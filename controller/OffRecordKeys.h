// Keys the ISP last took with another value than the current scheme records.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>

#include "platform/KRMutex.h"
#include "platform/SensorTypes.h"
#include "platform/ThreadSafety.h"

/// Keys last sent with another value than the scheme records, or past the cache: none is
/// taken as in effect until it is sent again. Its own lock, taken last and held only
/// inside these calls: the direct controls, which run without the controller's lock,
/// mark keys too.
class OffRecordKeys
{
public:
	void mark(u32 key) SNS_TSA_EXCLUDES(m_mutex);
	/// The marks made so far. A send taken before it is noted reads it first: a mark made
	/// in between may be of a past-cache send that the ISP took after it.
	std::uint64_t marks() const { return m_nMarks.load(); }
	/// Takes \a key off the list, unless a mark was made since marks() answered \a since.
	void unmark(u32 key, std::uint64_t since) SNS_TSA_EXCLUDES(m_mutex);
	void clear() SNS_TSA_EXCLUDES(m_mutex);
	bool contains(u32 key) SNS_TSA_EXCLUDES(m_mutex);

private:
	KRMutex m_mutex;
	std::set<u32> m_keys SNS_TSA_GUARDED_BY(m_mutex);
	/// Whether m_keys holds any, read without the lock: a set finds none off record
	/// without taking it.
	std::atomic<bool> m_bAny{ false };
	std::atomic<std::uint64_t> m_nMarks{ 0 };
};
