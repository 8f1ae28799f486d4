// The nonces seen recently, so that a captured request cannot be sent again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace onvif {

class ReplayCache
{
public:
	/// Keeps each nonce while the clock lies within \a keepSeconds of the time it
	/// was recorded at (either way: the clock may be set back), at most \a capacity
	/// at a time.
	ReplayCache(std::int64_t keepSeconds, std::size_t capacity);
	ReplayCache(const ReplayCache &) = delete; ///< the set views the entries' text
	ReplayCache &operator=(const ReplayCache &) = delete;

	/// Records \a nonce at \a now; false when it is still recorded, or the cache is
	/// full of nonces that have not expired (then every new one is refused until
	/// some expire: a replay must never pass because its nonce was pushed out).
	bool admit(const std::string &nonce, std::int64_t now);

	std::size_t size() const { return m_order.size(); }

private:
	struct Entry {
		std::int64_t seen;
		std::string nonce;
	};

	void expire(std::int64_t now);

	std::int64_t m_keepSeconds;
	std::size_t m_capacity;
	std::deque<Entry> m_order; ///< oldest first
	std::unordered_set<std::string_view> m_nonces; ///< views of m_order's nonces
};

} // namespace onvif
