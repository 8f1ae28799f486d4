// Platform time span, and the device's local clock.
#pragma once

#include <cstdint>

class KorvelTime
{
public:
	KorvelTime(long seconds, long microseconds);

	long seconds() const;
	long microseconds() const;

	/// Blocks the calling thread for \a span.
	static void wait(const KorvelTime &span);

private:
	long m_nSeconds;
	long m_nMicroseconds;
};

struct KRDateTime {
	uint16_t year;
	uint16_t month;
	uint16_t day;
	uint16_t hour;
	uint16_t minute;
	uint16_t second;
};

class KRDeviceTime
{
public:
	/// The device's local time.
	static KRDateTime getCurrentTime();
};
