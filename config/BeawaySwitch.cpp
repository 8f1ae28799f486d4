// The process-wide beaway switch.
#include "config/BeawaySwitch.h"

#include <atomic>

// Holds one process-wide flag that the setter and getter reach atomically without ordering other
// memory accesses.
bool g_bShoWBeawayFalg = true;

void setshowBeawayFalg(bool show)
{
	std::atomic_ref<bool>(g_bShoWBeawayFalg).store(show, std::memory_order_relaxed);
}

bool getshowBeawayFalg()
{
	return std::atomic_ref<bool>(g_bShoWBeawayFalg).load(std::memory_order_relaxed);
}
