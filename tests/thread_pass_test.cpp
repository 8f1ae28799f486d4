// The scheme automation pass: day/night, schedule and LPR rules, busy and
// locked controllers, and a reset racing a pass.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeys.h"
#include "platform/KRMutex.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "support/WithinSeconds.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kDnQuery = "ia ch=0 cmd=153 opt=1 val=";

class PassTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}

	void setWindow(u32 scheme, u32 startH, u32 endH)
	{
		cache(scheme, 8001, startH);
		cache(scheme, 8002, 0);
		cache(scheme, 8003, endH);
		cache(scheme, 8004, 0);
	}

	/// Schedule mode, held by scheme 0 as well, with every window empty.
	void useSchedule(bool lpr)
	{
		cache(0, 8000, 1);
		Access::setScheduleMode(*ctrl, true);
		Access::setLprDevice(*ctrl, lpr);
		for (u32 s = 0; s < Access::schemeSum(*ctrl); ++s)
			setWindow(s, 0, 0);
	}

	int current()
	{
		int scheme = -2;
		ctrl->getParamScheme(scheme);
		return scheme;
	}

	/// One pass on this thread (its waits return at once), journal cleared first.
	Lines pass()
	{
		sim::clearJournal();
		EXPECT_EQ(ctrl->sensorThread(), 0);
		return sim::journal();
	}

	static size_t setCount(const Lines &lines)
	{
		size_t n = 0;
		for (const std::string &line : lines)
			n += line.find(" opt=0 ") != std::string::npos;
		return n;
	}
};

TEST_F(PassTest, PausedAutomationOnlyWaits)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	ctrl->setParamMode(0);
	const uint64_t waits = sim::waitCount();
	EXPECT_TRUE(pass().empty());
	EXPECT_EQ(sim::waitCount(), waits + 1);
	EXPECT_EQ(current(), 0);
}

TEST_F(PassTest, ThreadPassWaitsOneSecondOfSimulatedTime)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	const uint64_t waits = sim::waitCount();
	sim::advance(999);
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_EQ(sim::waitCount(), waits);
	EXPECT_EQ(current(), 0);

	sim::advance(1); // the parked pass wakes, switches and waits again
	for (int i = 0; i < 50000 && sim::waitCount() == waits; ++i)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	EXPECT_EQ(sim::waitCount(), waits + 1);
	EXPECT_EQ(current(), 1);
}

TEST_F(PassTest, ResettingPassSkipsItsWait)
{
	begin(imageModule());
	const uint64_t waits = sim::waitCount();
	Access::setFlags(*ctrl, inited_flag | resetting_flag);
	pass();
	EXPECT_EQ(sim::waitCount(), waits);
	for (u32 busy : { u32(restoring_flag), u32(switching_flag), 0u }) {
		Access::setFlags(*ctrl, inited_flag | busy);
		pass();
	}
	EXPECT_EQ(sim::waitCount(), waits + 3);
}

// The thread's own passes keep their wait while a reset runs: a pass that returned
// at once would spin on a core for the whole reset.
TEST_F(PassTest, ThreadPassWaitsWhileResetting)
{
	begin(imageModule());
	Access::setFlags(*ctrl, inited_flag | resetting_flag);
	const uint64_t waits = sim::waitCount();
	runThreadPass();
	EXPECT_EQ(sim::waitCount(), waits + 1);
	EXPECT_EQ(sim::blockedWaits(), 1u);
	Access::setFlags(*ctrl, inited_flag);
}

TEST_F(PassTest, WithoutSchemeModeNothingIsQueriedOrSwitched)
{
	begin(imageModule());
	ctrl->setParamScheme(2);
	sim::ispSetNight(0, true);
	EXPECT_TRUE(pass().empty());
	EXPECT_EQ(current(), 2);
}

TEST_F(PassTest, DayNightRuleSwitchesByTheReportedState)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	cache(1, KEY_BRIGHTNESS, 60);

	EXPECT_EQ(pass(), (Lines{ kDnQuery + "0" })); // day, scheme 0 current

	sim::ispSetNight(0, true);
	setDebugSwitch(6, false);
	Lines lines;
	const std::string out = stdoutOf([&] { lines = pass(); });
	EXPECT_EQ(lines, (Lines{ kDnQuery + "1", "ia ch=0 cmd=34 opt=0 val=60" }));
	EXPECT_EQ(headerFunction(out, "SCHEME: auto switch_to(1)\n"), "sensorThread");
	EXPECT_EQ(current(), 1);
	EXPECT_EQ(pass(), (Lines{ kDnQuery + "1" }));

	// A scheme chosen by hand holds until the next pass.
	ctrl->setParamScheme(2);
	sim::ispSetNight(0, false);
	pass();
	EXPECT_EQ(current(), 0);
}

/// A stream module that reads the mirror value back in each notification.
class MirrorReadingStream : public sim::SimVideoStream
{
public:
	explicit MirrorReadingStream(ISensorController &ctrl) : m_ctrl(ctrl) { }

	int notifySensorParam(int channel, int code, int value) override
	{
		int mirror = -1;
		EXPECT_TRUE(m_ctrl.getMirrorValue(mirror));
		m_mirrors.push_back(mirror);
		return SimVideoStream::notifySensorParam(channel, code, value);
	}

	const std::vector<int> &mirrors() const { return m_mirrors; }

private:
	ISensorController &m_ctrl;
	std::vector<int> m_mirrors;
};

// The pass holds the lock while its switch applies the mirror.
TEST_F(PassTest, SwitchLetsTheMirrorNotificationReadTheMirror)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	cache(0, KEY_MIRROR, 0);
	cache(1, KEY_MIRROR, 1);
	MirrorReadingStream stream(*ctrl);
	ctrl->setVideoStreamModule(&stream);
	sim::ispSetNight(0, true);
	// A deadlocked pass never parks again and keeps the lock.
	EXPECT_EQ(withinSeconds(30,
				[&] {
					runThreadPass();
					return current();
				}),
		  1);
	ctrl->setVideoStreamModule(&sim::videoStream());
	EXPECT_EQ(stream.mirrors(), (std::vector<int>{ 1 })) << "the value of the scheme entered";
}

TEST_F(PassTest, DayNightRuleNeedsANightScheme)
{
	begin(moduleWith("(max_scheme=1)"));
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	const Lines lines = pass();
	EXPECT_EQ(setCount(lines), 0u);
	EXPECT_EQ(current(), 0);
}

// Without a night scheme the rules keep to scheme 0: a start at night, when init
// leaves the choice to them, must still make a scheme current.
TEST_F(PassTest, StartAtNightWithoutANightSchemeMakesSchemeZeroCurrent)
{
	for (const bool lpr : { false, true }) {
		SCOPED_TRACE(lpr ? "lpr schedule" : "day/night");
		sim::ispSetNight(0, false);
		begin(moduleWith("(max_scheme=1)"));
		ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, lpr ? 1 : 2, true), 0);
		cache(0, KEY_BRIGHTNESS, 61);
		cache(0, KEY_SCHEME_END_HOUR, 2); // a window that is not now
		sim::setLocalTime(12, 0);
		ASSERT_EQ(ctrl->flush(), 0);
		ctrl->uinit();

		sim::ispSetNight(0, true);
		sim::clearJournal();
		Access::setLprDevice(*ctrl, lpr);
		initAndPark(moduleWith("(max_scheme=1)"));
		EXPECT_EQ(current(), 0);
		EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=61" }));
		EXPECT_TRUE(pass().size() <= 1) << "nothing more to switch";
	}
}

// Automation turned off before the first init picks no scheme: scheme 0 is
// applied as without automation, so sets are recorded and flush saves them.
TEST_F(PassTest, StartWithAutomationPausedMakesSchemeZeroCurrent)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_DN_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 61, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->uinit();

	makeController();
	ASSERT_TRUE(ctrl->setParamMode(0));
	sim::clearJournal();
	initAndPark(imageModule());
	EXPECT_EQ(current(), 0);
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=61" }));
	EXPECT_EQ(setsOf(KEY_DN_MODE), (Lines{ "ia ch=0 cmd=144 opt=0 val=2" }));
	EXPECT_TRUE(pass().empty()) << "the paused automation only waits";
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 77, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	EXPECT_EQ(valueOf(readSchemeFile(schemePath(0)), KEY_BRIGHTNESS), 77);
}

// A start at night makes scheme 1 the first scheme in effect: the day/night
// controls, which the ISP has never been given, are sent with it, as scheme 0
// holds them (scheme 1's file keeps older ones: only scheme 0 was saved).
TEST_F(PassTest, StartAtNightSendsTheDayNightControls)
{
	begin(imageModule());
	ASSERT_TRUE(ctrl->setParamScheme(1));
	ASSERT_EQ(ctrl->flush(), 0);
	ASSERT_TRUE(ctrl->setParamScheme(0));
	ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_DN_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_DTN_H, 19, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->uinit();

	sim::ispReset();
	sim::ispSetNight(0, true);
	sim::clearJournal();
	initAndPark(imageModule());
	EXPECT_EQ(current(), 1);
	EXPECT_EQ(setsOf(KEY_DN_MODE), (Lines{ "ia ch=0 cmd=144 opt=0 val=2" }));
	EXPECT_EQ(setsOf(KEY_DTN_H), (Lines{ "ia ch=0 cmd=149 opt=0 rec=19,0,6,0" }));

	// By day scheme 0 holds the same controls: nothing of them is sent again.
	sim::ispSetNight(0, false);
	pass();
	EXPECT_EQ(current(), 0);
	EXPECT_TRUE(setsOf(KEY_DN_MODE).empty());
	EXPECT_TRUE(setsOf(KEY_DTN_H).empty());
}

// With the automation paused a switch in day/night mode may be to a scheme other than
// 0 or 1: the factory set keeps its own day/night controls, scheme 0 sends its own.
TEST_F(PassTest, SwitchToTheFactorySetKeepsItsDayNightControls)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->setParameter(KEY_DN_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->uinit();
	ASSERT_TRUE(ctrl->setParamMode(0));
	initAndPark(imageModule());
	ASSERT_EQ(current(), 0);
	const u32 factory = Access::schemeSum(*ctrl);
	const u32 held = cached(factory, KEY_DN_MODE);
	ASSERT_NE(held, 2u);
	sim::clearJournal();

	ASSERT_TRUE(ctrl->setParamScheme(static_cast<int>(factory)));
	EXPECT_EQ(cached(factory, KEY_DN_MODE), held);

	sim::clearJournal();
	ASSERT_TRUE(ctrl->setParamScheme(0));
	EXPECT_EQ(setsOf(KEY_DN_MODE), (Lines{ "ia ch=0 cmd=144 opt=0 val=2" }));
}

TEST_F(PassTest, BusyControllerIsLeftAloneUntilTheNextPass)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	for (u32 busy : { u32(resetting_flag), u32(restoring_flag), u32(switching_flag) }) {
		Access::setFlags(*ctrl, inited_flag | busy);
		EXPECT_EQ(setCount(pass()), 0u) << busy;
		EXPECT_EQ(current(), 0) << busy;
	}
	Access::setFlags(*ctrl, inited_flag);
	pass();
	EXPECT_EQ(current(), 1);
}

TEST_F(PassTest, LockedControllerIsSkippedNotWaitedFor)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	std::atomic<bool> locked{ false };
	std::atomic<bool> release{ false };
	std::thread holder([&] {
		Access::mutex(*ctrl).Lock(__FILE__, __LINE__);
		locked = true;
		while (!release)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		Access::mutex(*ctrl).Unlock(__FILE__, __LINE__);
	});
	while (!locked)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	EXPECT_EQ(pass(), (Lines{ kDnQuery + "1" }));
	release = true;
	holder.join();
	EXPECT_EQ(current(), 0);

	pass();
	EXPECT_EQ(current(), 1);
}

TEST_F(PassTest, ScheduleRuleFollowsTheWindows)
{
	begin(imageModule());
	useSchedule(false);
	setWindow(1, 10, 12);
	sim::setLocalTime(9, 0);
	ctrl->setParamScheme(2);

	pass();
	EXPECT_EQ(current(), 0); // outside every window

	sim::setLocalTime(10, 30);
	pass();
	EXPECT_EQ(current(), 1);
	EXPECT_TRUE(pass().empty());
}

TEST_F(PassTest, LprScheduleMixesWindowsAndDayNight)
{
	begin(imageModule());
	useSchedule(true);
	setWindow(2, 10, 11);
	setWindow(3, 11, 12);
	cache(3, KEY_BRIGHTNESS, 70);
	const u32 n = Access::keyValSum(*ctrl);

	// Outside every window by day: all of scheme 0, day/night mode sent as 0,
	// although scheme 0 is current already.
	sim::setLocalTime(9, 0);
	Lines lines = pass();
	EXPECT_GT(setCount(lines), n / 2);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "ia ch=0 cmd=144 opt=0 val=0"),
		  lines.end());
	EXPECT_EQ(current(), 0);
	EXPECT_EQ(Access::lastSchedule(*ctrl), 0);
	EXPECT_EQ(pass(), (Lines{ kDnQuery + "0" }));

	// Entering scheme 2's window applies the whole scheme.
	sim::setLocalTime(10, 15);
	EXPECT_GT(setCount(pass()), n / 2);
	EXPECT_EQ(current(), 2);
	EXPECT_EQ(Access::lastSchedule(*ctrl), 1);
	EXPECT_TRUE(pass().empty());

	// Straight into the adjoining window: the differences only.
	sim::setLocalTime(11, 0);
	EXPECT_EQ(pass(), (Lines{ "ia ch=0 cmd=34 opt=0 val=70" }));
	EXPECT_EQ(current(), 3);

	// Leaving the windows at night: the day/night state decides again.
	sim::setLocalTime(12, 0);
	sim::ispSetNight(0, true);
	lines = pass();
	EXPECT_GT(setCount(lines), n / 2);
	EXPECT_EQ(current(), 1);
	EXPECT_EQ(Access::lastSchedule(*ctrl), 0);
}

class FailedQueryTest : public PassTest, public testing::WithParamInterface<bool>
{
};

// A day/night state the ISP does not give is no day: the night scheme stays, and the next
// pass asks again.
TEST_P(FailedQueryTest, SwitchesNothing)
{
	begin(imageModule());
	if (GetParam())
		useSchedule(true);
	else
		Access::setDayNightMode(*ctrl, true);
	cache(0, KEY_BRIGHTNESS, 40);
	cache(1, KEY_BRIGHTNESS, 60);
	sim::setLocalTime(9, 0);
	sim::ispSetNight(0, true);
	pass();
	ASSERT_EQ(current(), 1);
	sim::ispSetFail(0, IA_CMD_DN_STATE, -1);
	EXPECT_EQ(setCount(pass()), 0u);
	EXPECT_EQ(current(), 1);

	sim::ispSetFail(0, IA_CMD_DN_STATE, 0);
	sim::ispSetNight(0, false);
	EXPECT_GT(setCount(pass()), 0u);
	EXPECT_EQ(current(), 0);
}

// With no scheme in effect yet there is none to keep: the start takes the day scheme.
TEST_F(PassTest, StartWithAFailedDayNightQueryMakesSchemeZeroCurrent)
{
	begin(imageModule());
	ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, 2, true), 0);
	ASSERT_EQ(ctrl->flush(), 0);
	ctrl->uinit();

	makeController();
	sim::ispSetFail(0, IA_CMD_DN_STATE, -1);
	initAndPark(imageModule());
	EXPECT_EQ(current(), 0);
}

// Only a scheme the state chose is kept: one picked by hand, or a window's once the clock
// has left it, gives way to the day scheme as before.
TEST_P(FailedQueryTest, SchemeNotChosenByTheStateGivesWayToTheDayScheme)
{
	begin(imageModule());
	if (GetParam()) {
		useSchedule(true);
		setWindow(2, 10, 11);
		sim::setLocalTime(10, 15);
	} else {
		Access::setDayNightMode(*ctrl, true);
		sim::setLocalTime(9, 0);
	}
	pass();
	if (!GetParam()) {
		ASSERT_TRUE(ctrl->setParamScheme(2));
	}
	ASSERT_EQ(current(), 2);

	sim::setLocalTime(12, 0);
	sim::ispSetFail(0, IA_CMD_DN_STATE, -1);
	pass();
	EXPECT_EQ(current(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, FailedQueryTest, testing::Values(false, true),
			 [](const testing::TestParamInfo<bool> &info) {
				 return info.param ? "LprOutsideWindows" : "DayNight";
			 });

// The LPR switch leaves the ISP on day/night mode 0 while the scheme records 1: a
// later switch or set of 1 still has to send it.
TEST_F(PassTest, DayNightModeTheLprSwitchZeroedIsSentAgain)
{
	begin(imageModule());
	useSchedule(true);
	for (u32 scheme : { 0u, 2u })
		cache(scheme, KEY_DN_MODE, 1);
	sim::setLocalTime(9, 0);
	pass();
	ASSERT_EQ(sim::ispValue(0, KEY_DN_MODE), 0);
	ASSERT_EQ(cached(0, KEY_DN_MODE), 1u);

	ASSERT_TRUE(ctrl->setParamMode(0));
	sim::clearJournal();
	ASSERT_TRUE(ctrl->setParamScheme(2));
	EXPECT_EQ(setsOf(KEY_DN_MODE), (Lines{ "ia ch=0 cmd=144 opt=0 val=1" }));
	EXPECT_EQ(sim::ispValue(0, KEY_DN_MODE), 1);

	// Sent once, the value is in effect again.
	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameter(KEY_DN_MODE, 1, true), 0);
	EXPECT_TRUE(sim::journal().empty());
}

// A reset holds the lock while uinit stops the thread; the thread's pass is
// just about to switch at that moment.
TEST_F(PassTest, StopCompletesWhileThePassMeetsAHeldLock)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	KRMutex &mutex = Access::mutex(*ctrl);
	for (int round = 0; round < 20; ++round) {
		mutex.Lock(__FILE__, __LINE__);
		sim::advance(1000); // the parked pass wakes and wants to switch
		withinSeconds(10, [&] { ctrl->uinit(); });
		mutex.Unlock(__FILE__, __LINE__);
		EXPECT_FALSE(Access::threadRunning(*ctrl));
		EXPECT_EQ(current(), -1);

		initAndPark(imageModule());
		Access::setDayNightMode(*ctrl, true);
	}
}

TEST_F(PassTest, ResetRacingAPassThatIsAboutToSwitch)
{
	begin(imageModule());
	Access::setDayNightMode(*ctrl, true);
	sim::ispSetNight(0, true);
	for (int round = 0; round < 10; ++round) {
		sim::advance(1000);
		withinSeconds(10, [&] { EXPECT_TRUE(ctrl->resetParameters()); });
		EXPECT_EQ(current(), 0);
		EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
		EXPECT_TRUE(Access::threadRunning(*ctrl));
		Access::setDayNightMode(*ctrl, true);
	}
	// The thread goes on switching after the resets.
	runThreadPass();
	runThreadPass();
	EXPECT_EQ(current(), 1);
}

} // namespace
