// Simulated clock: fixed or real local time, scaled or manually advanced waits.
#include "platform/KorvelTime.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "sim/SimInternal.h"
#include "sim/sim.h"

namespace {

// Backs KorvelTime and KRDeviceTime with a clock that the sim functions steer: waits last real
// time divided by a scale, or block until advance has moved a virtual clock far enough.
// g_clockMutex guards the mode, the scale, the virtual time and the counters, and changes that may
// release a waiter notify g_wake while holding it.
std::mutex g_clockMutex;
std::condition_variable g_wake;
double g_scale = 1.0;
bool g_manual = false;
// The thread that last called setManualWaits. Its own waits skip the virtual clock, so it can go
// on to call advance.
std::thread::id g_manualOwner;
int64_t g_virtualMs = 0;
uint64_t g_waits = 0;
std::size_t g_blocked = 0;
// -1 selects the real local time.
int g_fixedHour = -1;
int g_fixedMinute = -1;

// Null on a thread that has bound no flag; its waits then ignore stop requests.
thread_local const std::atomic<bool> *t_stopFlag = nullptr;

bool stopRequested()
{
	return t_stopFlag && t_stopFlag->load();
}

int64_t spanMilliseconds(const KorvelTime &span)
{
	// The remainder below a millisecond is dropped: 1 s and 2500 us give 1002 ms.
	int64_t ms = int64_t(span.seconds()) * 1000 + span.microseconds() / 1000;
	return ms < 0 ? 0 : ms;
}

} // namespace

KorvelTime::KorvelTime(long seconds, long microseconds)
	: m_nSeconds(seconds), m_nMicroseconds(microseconds)
{
}

long KorvelTime::seconds() const
{
	return m_nSeconds;
}

long KorvelTime::microseconds() const
{
	return m_nMicroseconds;
}

void KorvelTime::wait(const KorvelTime &span)
{
	int64_t ms = spanMilliseconds(span);
	std::unique_lock lock(g_clockMutex);
	++g_waits;
	if (g_manual && std::this_thread::get_id() != g_manualOwner) {
		int64_t deadline = g_virtualMs + ms;
		++g_blocked;
		// Waiting frees the mutex, so advance can enter. At virtual time 200 a 500 ms wait gets
		// deadline 700, and advance(500) releases it.
		g_wake.wait(lock, [deadline] {
			return !g_manual || g_virtualMs >= deadline || stopRequested();
		});
		--g_blocked;
		return;
	}
	if (g_scale <= 0 || ms == 0)
		return;
	// At scale 10 a 500 ms wait lasts 50 ms. A later scale change wakes the wait but does not
	// alter its length.
	std::chrono::duration<double, std::milli> real(double(ms) / g_scale);
	g_wake.wait_for(lock, real, [] { return stopRequested(); });
}

KRDateTime KRDeviceTime::getCurrentTime()
{
	std::time_t now = std::time(nullptr);
	std::tm local{};
	localtime_r(&now, &local);
	KRDateTime time{};
	time.year = static_cast<uint16_t>(local.tm_year + 1900);
	time.month = static_cast<uint16_t>(local.tm_mon + 1);
	time.day = static_cast<uint16_t>(local.tm_mday);
	time.hour = static_cast<uint16_t>(local.tm_hour);
	time.minute = static_cast<uint16_t>(local.tm_min);
	time.second = static_cast<uint16_t>(local.tm_sec);
	std::lock_guard lock(g_clockMutex);
	if (g_fixedHour >= 0) {
		time.hour = static_cast<uint16_t>(g_fixedHour);
		time.minute = static_cast<uint16_t>(g_fixedMinute);
		time.second = 0;
	}
	return time;
}

namespace sim {

void setLocalTime(int hour, int minute)
{
	std::lock_guard lock(g_clockMutex);
	// Wraps -1 to 23 and 25 to 1. The result is never negative, which would select real time.
	g_fixedHour = ((hour % 24) + 24) % 24;
	g_fixedMinute = ((minute % 60) + 60) % 60;
}

void useRealTime()
{
	std::lock_guard lock(g_clockMutex);
	g_fixedHour = -1;
	g_fixedMinute = -1;
}

void setWaitScale(double scale)
{
	std::lock_guard lock(g_clockMutex);
	g_scale = scale > 0 ? scale : 0;
	g_wake.notify_all();
}

void setManualWaits(bool on)
{
	std::lock_guard lock(g_clockMutex);
	g_manual = on;
	g_manualOwner = std::this_thread::get_id();
	g_wake.notify_all();
}

void advance(long milliseconds)
{
	std::lock_guard lock(g_clockMutex);
	if (milliseconds > 0)
		g_virtualMs += milliseconds;
	g_wake.notify_all();
}

uint64_t waitCount()
{
	std::lock_guard lock(g_clockMutex);
	return g_waits;
}

std::size_t blockedWaits()
{
	std::lock_guard lock(g_clockMutex);
	return g_blocked;
}

namespace detail {

void bindThreadStopFlag(const std::atomic<bool> *flag)
{
	t_stopFlag = flag;
}

void wakeAllWaits()
{
	// Taking the mutex keeps the wake-up from falling between a waiter's check of its stop flag
	// and its sleep.
	std::lock_guard lock(g_clockMutex);
	g_wake.notify_all();
}

void resetClockForDevice()
{
	std::lock_guard lock(g_clockMutex);
	// g_blocked is left alone because the waiters released here decrement it themselves.
	g_waits = 0;
	g_manual = false;
	g_virtualMs = 0;
	g_wake.notify_all();
}

} // namespace detail
} // namespace sim
