// Keys the ISP last took with another value than the current scheme records.
#include "controller/OffRecordKeys.h"

#include "controller/KRMutexManager.h"

void OffRecordKeys::mark(u32 key)
{
	const KRMutexManager lock(&m_mutex, __FILE__, __LINE__);
	m_keys.insert(key);
	m_bAny = true;
	++m_nMarks;
}

void OffRecordKeys::unmark(u32 key, std::uint64_t since)
{
	if (!m_bAny)
		return;
	const KRMutexManager lock(&m_mutex, __FILE__, __LINE__);
	if (m_nMarks != since)
		return;
	m_keys.erase(key);
	m_bAny = !m_keys.empty();
}

void OffRecordKeys::clear()
{
	const KRMutexManager lock(&m_mutex, __FILE__, __LINE__);
	m_keys.clear();
	m_bAny = false;
}

bool OffRecordKeys::contains(u32 key)
{
	if (!m_bAny)
		return false;
	const KRMutexManager lock(&m_mutex, __FILE__, __LINE__);
	return m_keys.contains(key);
}
