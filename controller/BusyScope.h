// Busy bits of a controller held for a scope.
#pragma once

#include <atomic>

#include "platform/SensorTypes.h"

/// Sets \a bits in \a flags from construction to destruction, so that no path out of
/// the scope, an exception included, leaves the controller marked busy.
class BusyScope
{
public:
	BusyScope(std::atomic<u32> &flags, u32 bits) : m_flags(flags), m_bits(bits)
	{
		m_flags.fetch_or(m_bits);
	}
	~BusyScope() { m_flags.fetch_and(~m_bits); }
	BusyScope(const BusyScope &) = delete;
	BusyScope &operator=(const BusyScope &) = delete;

private:
	std::atomic<u32> &m_flags;
	const u32 m_bits;
};
