#include "onvif/ReplayCache.h"

namespace onvif {

ReplayCache::ReplayCache(std::int64_t keepSeconds, std::size_t capacity)
	: m_keepSeconds(keepSeconds), m_capacity(capacity)
{
}

bool ReplayCache::admit(const std::string &nonce, std::int64_t now)
{
	expire(now);
	if (m_nonces.count(nonce) != 0 || m_order.size() >= m_capacity)
		return false;
	m_order.push_back({ now, nonce });
	m_nonces.insert(m_order.back().nonce);
	return true;
}

void ReplayCache::expire(std::int64_t now)
{
	// A clock set back leaves later times in front: those go once they lie more
	// than the keep time ahead, as nothing recorded then can be accepted now.
	const auto expired = [&](const Entry &entry) {
		return now - entry.seen > m_keepSeconds || entry.seen - now > m_keepSeconds;
	};
	while (!m_order.empty() && expired(m_order.front())) {
		m_nonces.erase(m_order.front().nonce);
		m_order.pop_front();
	}
}

} // namespace onvif
