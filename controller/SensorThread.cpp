// Scheme automation: one pass of the "SensorThread".
#define SNS_SOURCE_UNIT "ISensorController.cpp"
#include "controller/ISensorController.h"

#include "diag/SensorTrace.h"
#include "platform/KRMutex.h"
#include "platform/KorvelTime.h"

namespace {

/// Holds a mutex from a successful tryLock to the end of the scope, recording the
/// holder in its owner. A pass never blocks on the controller's lock, so a reset
/// that holds it while stopping this thread cannot deadlock. The analysis cannot
/// see that m_mutex is the mutex the declarations name, hence the bodies go
/// unchecked.
class SNS_TSA_SCOPED_CAPABILITY TryLockScope
{
public:
	TryLockScope(KRMutex &mutex, LockOwner &owner) SNS_TSA_EXCLUDES(mutex) SNS_TSA_NO_ANALYSIS
		: m_mutex(mutex),
		  m_owner(owner),
		  m_held(false)
	{
	}
	~TryLockScope() SNS_TSA_RELEASE() SNS_TSA_NO_ANALYSIS
	{
		if (!m_held)
			return;
		m_owner.clear();
		m_mutex.Unlock(__FILE__, __LINE__);
	}
	TryLockScope(const TryLockScope &) = delete;
	TryLockScope &operator=(const TryLockScope &) = delete;

	/// Takes the mutex only when it is free; true when taken.
	bool tryLock() SNS_TSA_TRY_ACQUIRE(true) SNS_TSA_NO_ANALYSIS
	{
		m_held = m_mutex.TryLock(__FILE__, __LINE__);
		if (m_held)
			m_owner.set();
		return m_held;
	}

private:
	KRMutex &m_mutex;
	LockOwner &m_owner;
	bool m_held;
};

} // namespace

int ISensorController::sensorThread()
{
	if (!testFlag(resetting_flag))
		KorvelTime::wait(KorvelTime(1, 0));
	return runAutomationRules();
}

int ISensorController::schemeThreadPass()
{
	KorvelTime::wait(KorvelTime(1, 0));
	return runAutomationRules();
}

int ISensorController::runAutomationRules()
{
	if (m_nParamMode == 0)
		return 0;
	if (m_bDayNightMode)
		runDayNightRule();
	else if (m_bScheduleMode)
		runScheduleRule();
	return 0;
}

bool ISensorController::dayNightToFollow(bool read, int &state) const
{
	if (read)
		return true;
	state = 0;
	// Only a scheme the state chose stays: one picked by hand or by a window gives way.
	const int cur = m_nCurScheme;
	return !((cur == 0 || cur == dayNightScheme(true))
		 && (m_bDayNightMode || m_nLastSchedule == 0));
}

int ISensorController::dayNightScheme(bool night) const
{
	return night && isUserScheme(1) ? 1 : 0;
}

void ISensorController::runDayNightRule()
{
	// Busy first: while a reset spins through passes nothing is queried.
	if (testFlag(kBusyFlags))
		return;
	int state = 0;
	const bool read = getDNState(state);
	// An unread state counts as day here; under the lock it may keep the scheme instead.
	if (((read && state != 0) ? 1 : 0) == m_nCurScheme)
		return;
	// The scheme arrays are read under the lock.
	TryLockScope lock(m_objMutex, m_lockOwner);
	if (!lock.tryLock() || testFlag(kBusyFlags) || !dayNightToFollow(read, state))
		return;
	const int nScheme = dayNightScheme(state != 0);
	if (nScheme == m_nCurScheme || !isUserScheme(nScheme))
		return;
	SNS_DBG_AS("sensorThread", "SCHEME: auto switch_to(%d)\n", nScheme);
	switch_to(nScheme);
}

void ISensorController::runScheduleRule()
{
	if (testFlag(kBusyFlags))
		return;
	// The windows live in the scheme arrays, which callers change under the lock.
	TryLockScope lock(m_objMutex, m_lockOwner);
	if (!lock.tryLock() || testFlag(kBusyFlags))
		return;
	int nScheme = 0;
	int nSchedule = 0;
	judgeCurScheme(nScheme, nSchedule);

	if (!m_bLprDevice) {
		if (nScheme == m_nCurScheme || !isUserScheme(nScheme))
			return;
		SNS_DBG_AS("sensorThread", "SCHEME: auto switch_to(%d)\n", nScheme);
		switch_to(nScheme);
		return;
	}

	if (nSchedule == 0) {
		int state = 0;
		if (!dayNightToFollow(getDNState(state), state))
			return;
		nScheme = dayNightScheme(state != 0);
		if ((nSchedule == m_nLastSchedule && nScheme == m_nCurScheme)
		    || !isUserScheme(nScheme))
			return;
		LPR_switch_to(nScheme);
		m_nLastSchedule = 0;
		return;
	}
	if (nSchedule == m_nLastSchedule && nScheme == m_nCurScheme)
		return;
	SNS_DBG_AS("sensorThread", "SCHEME: auto switch_to(%d)\n", nScheme);
	switch_to(nScheme, nSchedule != m_nLastSchedule);
	m_nLastSchedule = 1;
}
