// Scheme switching, time windows, selection, modes and saving.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeys.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Drives a controller over the simulated ISP and checks which values a scheme switch sends, what
// the cache records afterwards, which scheme the clock selects and what flush writes. The fixture
// starts the controller on the ipc image with scheme 0 current. Tests then prepare entries with
// cache(), run an operation, and compare the ISP journal, the recorded values and the flags. The
// journal accumulates, so it is cleared before a step whose sends are to be read alone. A
// recurring rule is that a recorded value the ISP does not actually run must not keep that value
// from being sent later.
class SchemeTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		begin(imageModule());
	}

	// The four keys are start hour, start minute, end hour and end minute. They go straight into
	// the scheme's cached entries, so values outside the clock's range can be planted too.
	void setWindow(u32 scheme, u32 startH, u32 startM, u32 endH, u32 endM)
	{
		cache(scheme, 8001, startH);
		cache(scheme, 8002, startM);
		cache(scheme, 8003, endH);
		cache(scheme, 8004, endM);
	}

	int current()
	{
		// -2 is no answer the getter gives: it reports -1 while no scheme is current, so a result
		// of -2 would mean that nothing was written.
		int scheme = -2;
		ctrl->getParamScheme(scheme);
		return scheme;
	}
};

TEST_F(SchemeTest, SwitchSendsOnlyTheDifferences)
{
	// Schemes 0 and 1 otherwise agree on what is sent, so this one entry (50 against 60) is the
	// whole journal in either direction.
	cache(1, KEY_BRIGHTNESS, 60);

	EXPECT_TRUE(ctrl->setParamScheme(1));
	EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=34 opt=0 val=60" }));
	EXPECT_EQ(current(), 1);

	sim::clearJournal();
	EXPECT_TRUE(ctrl->setParamScheme(0));
	EXPECT_EQ(sim::journal(), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));
	// No busy bit may outlive the switch, as setParamScheme and setParamMode wait while one is
	// set.
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
}

// Only init's first switch gives the ISP scheme 1's day/night controls; a later switch
// from scheme 0 leaves them as scheme 0 set them and scheme 1's record as it was.
TEST_F(SchemeTest, SwitchFromSchemeZeroHoldsTheDayNightControls)
{
	// Scheme 0 is current here, so the switch below is a later one, not the one init makes.
	Access::setDayNightMode(*ctrl, true);
	// 77 differs from scheme 0's threshold; without the hold, this difference would be sent.
	cache(1, KEY_DTN_THR, 77);

	ASSERT_TRUE(ctrl->setParamScheme(1));
	EXPECT_TRUE(setsOf(KEY_DTN_THR).empty());
	// Unlike an entry the ISP refuses, a held one is not overwritten with the value in effect.
	EXPECT_EQ(cached(1, KEY_DTN_THR), 77u);
}

// Scheme 0 is already current, so a comparing switch would find nothing to send and whatever the
// journal shows comes from the force argument. The byte comparison shows that resending leaves the
// records alone.
TEST_F(SchemeTest, ForcedSwitchSendsEveryEntryAndRecordsNothing)
{
	const std::vector<KeyVal> before = Access::scheme(*ctrl, 0);
	EXPECT_EQ(ctrl->switch_to(0, true), 0);
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));
	// A lower bound is enough to tell a full resend from a switch by differences, and does not tie
	// the test to the size of the layout.
	EXPECT_GT(sim::journal().size(), 20u);
	const std::vector<KeyVal> after = Access::scheme(*ctrl, 0);
	EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(KeyVal)));
}

TEST_F(SchemeTest, OutOfRangeSchemeIsReportedAndNotSwitched)
{
	// With four schemes the upper bound in the logged condition still admits 4, the factory set,
	// so 5 is the first number refused.
	for (int scheme : { -1, 5, INT_MIN, INT_MAX }) {
		EXPECT_FALSE(ctrl->setParamScheme(scheme)) << scheme;
		EXPECT_NE(errorLog().find("p_nScheme(" + std::to_string(scheme) + ")"),
			  std::string::npos)
			<< scheme;
	}
	EXPECT_NE(errorLog().find("p_nScheme >= 0 && (u32)p_nScheme <= m_stSysConf.nSchemeSum"),
		  std::string::npos);
	// A refused number changes neither the current scheme nor the ISP.
	EXPECT_EQ(current(), 0);
	EXPECT_TRUE(sim::journal().empty());
}

TEST_F(SchemeTest, FactorySetIsAppliedButNeverRecordedOrSaved)
{
	// Recorded in the cache but not flushed, so the file read next still has the earlier
	// brightness. The flush made under the factory set must not write this 70 out.
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 70, true), 0);
	const std::string saved = readDeviceFile(schemePath(0));
	sim::clearJournal();

	// The factory set's index equals the scheme count: schemes are 0 to 3, the factory set is 4.
	EXPECT_TRUE(ctrl->setParamScheme(4));
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));

	// The set answers success, yet the factory entry stays at 50; only the ISP moves to 80.
	EXPECT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 80, true), 0);
	EXPECT_EQ(cached(4, KEY_BRIGHTNESS), 50u);
	EXPECT_EQ(ctrl->flush(), 0);
	EXPECT_EQ(readDeviceFile(schemePath(0)), saved);
	EXPECT_FALSE(deviceFileExists(schemePath(4)));
}

// The mode check only reports: 2 is logged as invalid, but the call answers true and the getter
// returns 2.
TEST_F(SchemeTest, InvalidModeIsReportedAndStoredAsGiven)
{
	EXPECT_TRUE(ctrl->setParamMode(2));
	EXPECT_NE(errorLog().find("0 == p_nMode || 1 == p_nMode"), std::string::npos);
	EXPECT_NE(errorLog().find("p_nMode(2)"), std::string::npos);
	int mode = -1;
	EXPECT_TRUE(ctrl->getParamMode(mode));
	EXPECT_EQ(mode, 2);

	EXPECT_TRUE(ctrl->setParamMode(0));
	ctrl->getParamMode(mode);
	EXPECT_EQ(mode, 0);
}

// The refusal shows up in the error log alone. The call still answers true, scheme 1 becomes
// current and the busy bit is cleared.
TEST_F(SchemeTest, FailingIspDuringSwitchIsReportedAndTheSwitchEnds)
{
	cache(1, KEY_BRIGHTNESS, 60);
	sim::ispSetFail(0, KEY_BRIGHTNESS, -4);

	EXPECT_TRUE(ctrl->setParamScheme(1));

	EXPECT_NE(errorLog().find("SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], "
				  "m_nKeyValSum, true)"),
		  std::string::npos);
	EXPECT_NE(errorLog().find("m_nCurScheme(1) m_nKeyValSum("
				  + std::to_string(Access::keyValSum(*ctrl)) + ")"),
		  std::string::npos);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	EXPECT_EQ(current(), 1);
}

TEST_F(SchemeTest, EntryAfterARefusedOneIsStillSwitched)
{
	const std::vector<KeyVal> layout = Access::scheme(*ctrl, 0);
	const auto refused = std::find_if(layout.begin(), layout.end(),
					  [](const KeyVal &e) { return e.key == KEY_BRIGHTNESS; });
	// Refused must not be the last entry, because refused[1] is read next.
	ASSERT_LT(refused + 1, layout.end());
	// One more than scheme 0's value guarantees a difference, so the switch has a reason to send
	// this entry.
	const KeyVal next{ refused[1].key, refused[1].value + 1 };
	cache(1, KEY_BRIGHTNESS, 60);
	cache(1, next.key, next.value);
	sim::ispSetFail(0, KEY_BRIGHTNESS, -4);

	EXPECT_TRUE(ctrl->setParamScheme(1));
	EXPECT_EQ(setsOf(static_cast<int>(next.key)).size(), 1u) << next.key;
	EXPECT_EQ(cached(1, next.key), next.value);
}

/// How a refused switch is made, and what follows it once the ISP accepts again.
enum class RefusedSwitch { Differences, Forced, Lpr };
// The two ways a value can next reach the ISP. Later tests reuse this enum where nothing was
// refused, since a misleading record could suppress the send on either way.
enum class AfterRefusal { SetTheValue, SwitchToASchemeWithIt };

struct RefusalCase {
	const char *name;
	RefusedSwitch kind;
	AfterRefusal then;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
	*os << c.name;
}

class RefusalTest : public SchemeTest, public ::testing::WithParamInterface<RefusalCase>
{
protected:
	// The three calls signal success differently, true or 0, and each does so even while the ISP
	// refuses an entry.
	void switchTo(RefusedSwitch kind, int scheme)
	{
		switch (kind) {
		case RefusedSwitch::Differences:
			EXPECT_TRUE(ctrl->setParamScheme(scheme));
			break;
		case RefusedSwitch::Forced:
			EXPECT_EQ(ctrl->switch_to(scheme, true), 0);
			break;
		case RefusedSwitch::Lpr:
			EXPECT_EQ(ctrl->LPR_switch_to(scheme), 0);
			break;
		}
	}
};

// Scheme 0 records brightness and contrast 50, schemes 1 and 2 record 60 for both; the ISP
// refuses brightness while the switch to scheme 1 runs.
TEST_P(RefusalTest, TheCacheHoldsWhatTheIspAcceptedSoTheValueIsSentAgain)
{
	const RefusalCase &c = GetParam();
	const std::vector<KeyVal> layout = Access::scheme(*ctrl, 0);
	// Gives the key's position in the layout.
	const auto at = [&](u32 key) {
		return std::find_if(layout.begin(), layout.end(),
				    [key](const KeyVal &e) { return e.key == key; })
			- layout.begin();
	};
	// Contrast has to come after brightness: only then does its send show that the switch went on
	// past the refused entry.
	ASSERT_LT(at(KEY_BRIGHTNESS), at(KEY_CONTRAST));
	// Schemes 1 and 2 agree on 60, so the later switch from 1 to 2 has a brightness to send only
	// if scheme 1's record fell back to the 50 in effect.
	for (u32 scheme : { 1u, 2u }) {
		cache(scheme, KEY_BRIGHTNESS, 60);
		cache(scheme, KEY_CONTRAST, 60);
	}
	sim::ispSetFail(0, KEY_BRIGHTNESS, -4);

	switchTo(c.kind, 1);

	EXPECT_EQ(current(), 1);
	// The switch goes on past the refused entry; the scheme records what is in effect.
	EXPECT_EQ(setsOf(KEY_CONTRAST), (Lines{ "ia ch=0 cmd=2353 opt=0 val=60" }));
	// 50 is scheme 0's value, which the ISP still runs. Had the record kept 60, the follow-up
	// below would look like no change.
	EXPECT_EQ(cached(1, KEY_BRIGHTNESS), 50u);
	EXPECT_EQ(cached(1, KEY_CONTRAST), 60u);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));

	// Failure code 0 makes the ISP accept the key again.
	sim::ispSetFail(0, KEY_BRIGHTNESS, 0);
	sim::clearJournal();
	if (c.then == AfterRefusal::SetTheValue) {
		EXPECT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 60, true), 0);
	} else {
		EXPECT_TRUE(ctrl->setParamScheme(2));
	}
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=60" }));
}

INSTANTIATE_TEST_SUITE_P(
	Refusals, RefusalTest,
	::testing::Values(
		RefusalCase{ "differencesThenSet", RefusedSwitch::Differences,
			     AfterRefusal::SetTheValue },
		RefusalCase{ "differencesThenSwitch", RefusedSwitch::Differences,
			     AfterRefusal::SwitchToASchemeWithIt },
		RefusalCase{ "forcedThenSet", RefusedSwitch::Forced, AfterRefusal::SetTheValue },
		RefusalCase{ "forcedThenSwitch", RefusedSwitch::Forced,
			     AfterRefusal::SwitchToASchemeWithIt },
		RefusalCase{ "lprThenSet", RefusedSwitch::Lpr, AfterRefusal::SetTheValue },
		RefusalCase{ "lprThenSwitch", RefusedSwitch::Lpr,
			     AfterRefusal::SwitchToASchemeWithIt }),
	[](const auto &info) { return std::string(info.param.name); });

class FactoryValueTest : public SchemeTest, public ::testing::WithParamInterface<AfterRefusal>
{
};

// The factory set records none of the values set while it is current: a value it holds is
// no sign of what the ISP runs, so the factory value is sent again.
TEST_P(FactoryValueTest, ValueSetWhileTheFactorySetIsCurrentIsReplacedByTheNextOne)
{
	ASSERT_TRUE(ctrl->setParamScheme(4));
	ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 80, true), 0);
	// The ISP now runs 80, while the factory set and scheme 0 both hold 50. Comparing the two
	// records alone would find no difference and leave the ISP on 80.
	ASSERT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 80);
	sim::clearJournal();

	if (GetParam() == AfterRefusal::SetTheValue)
		EXPECT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 50, true), 0);
	else
		EXPECT_TRUE(ctrl->setParamScheme(0));

	EXPECT_EQ(setsOf(KEY_BRIGHTNESS), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));
	EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), 50);
}

INSTANTIATE_TEST_SUITE_P(Next, FactoryValueTest,
			 ::testing::Values(AfterRefusal::SetTheValue,
					   AfterRefusal::SwitchToASchemeWithIt),
			 [](const auto &info) {
				 // The parameter is a bare enum value with no name field, so the case name is
				 // chosen here.
				 return std::string(info.param == AfterRefusal::SetTheValue
							    ? "setTheFactoryValue"
							    : "switchToASchemeWithIt");
			 });

/// How the ISP comes to run another brightness than scheme 0, then current, records.
enum class OffRecord { UnsavedSet, RefusedFirstSwitch, RefusedLeavingFactorySet };

struct OffRecordCase {
	const char *name;
	OffRecord how;
	AfterRefusal then;
};

void PrintTo(const OffRecordCase &c, std::ostream *os)
{
	*os << c.name;
}

class OffRecordTest : public SchemeTest, public ::testing::WithParamInterface<OffRecordCase>
{
protected:
	// A failed ASSERT in here leaves only this helper, not the test, which is why the caller
	// checks the current scheme and the ISP value itself.
	void leaveIspOffRecord(OffRecord how)
	{
		switch (how) {
		case OffRecord::UnsavedSet:
			// Not recorded: the ISP runs 70 while scheme 0 keeps 50. Nothing was made to fail, so
			// this case returns before the reset at the end.
			ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 70, false), 0);
			return;
		case OffRecord::RefusedFirstSwitch:
			cache(0, KEY_BRIGHTNESS, 60);
			// Puts the controller back to having no current scheme, so the switch below has no
			// earlier scheme whose value could be recorded for the refused entry.
			Access::setSchemes(*ctrl, -1, -1);
			sim::ispSetFail(0, KEY_BRIGHTNESS, -4);
			ASSERT_TRUE(ctrl->setParamScheme(0));
			break;
		case OffRecord::RefusedLeavingFactorySet:
			ASSERT_TRUE(ctrl->setParamScheme(4));
			// The ISP takes 80 but the factory set does not record it. When the move to scheme 0
			// is then refused, the ISP stays on 80, a value found in neither record.
			ASSERT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, 80, true), 0);
			cache(0, KEY_BRIGHTNESS, 60);
			sim::ispSetFail(0, KEY_BRIGHTNESS, -4);
			ASSERT_TRUE(ctrl->setParamScheme(0));
			break;
		}
		sim::ispSetFail(0, KEY_BRIGHTNESS, 0);
	}
};

TEST_P(OffRecordTest, TheRecordedValueIsSentAgain)
{
	const OffRecordCase &c = GetParam();
	leaveIspOffRecord(c.how);
	ASSERT_EQ(current(), 0);
	// Read back rather than assumed, because the paths above leave different values in the record.
	const u32 recorded = cached(0, KEY_BRIGHTNESS);
	ASSERT_NE(sim::ispValue(0, KEY_BRIGHTNESS), static_cast<int>(recorded));
	// With schemes 0 and 1 equal, a switch that compared only their records would send nothing.
	cache(1, KEY_BRIGHTNESS, recorded);
	sim::clearJournal();

	if (c.then == AfterRefusal::SetTheValue)
		EXPECT_EQ(ctrl->setParameter(KEY_BRIGHTNESS, static_cast<int>(recorded), true), 0);
	else
		EXPECT_TRUE(ctrl->setParamScheme(1));

	EXPECT_EQ(setsOf(KEY_BRIGHTNESS),
		  (Lines{ "ia ch=0 cmd=34 opt=0 val=" + std::to_string(recorded) }));
	EXPECT_EQ(sim::ispValue(0, KEY_BRIGHTNESS), static_cast<int>(recorded));
}

INSTANTIATE_TEST_SUITE_P(
	Cases, OffRecordTest,
	::testing::Values(
		OffRecordCase{ "unsavedThenSet", OffRecord::UnsavedSet, AfterRefusal::SetTheValue },
		OffRecordCase{ "unsavedThenSwitch", OffRecord::UnsavedSet,
			       AfterRefusal::SwitchToASchemeWithIt },
		OffRecordCase{ "firstSwitchThenSet", OffRecord::RefusedFirstSwitch,
			       AfterRefusal::SetTheValue },
		OffRecordCase{ "firstSwitchThenSwitch", OffRecord::RefusedFirstSwitch,
			       AfterRefusal::SwitchToASchemeWithIt },
		OffRecordCase{ "leavingFactoryThenSet", OffRecord::RefusedLeavingFactorySet,
			       AfterRefusal::SetTheValue },
		OffRecordCase{ "leavingFactoryThenSwitch", OffRecord::RefusedLeavingFactorySet,
			       AfterRefusal::SwitchToASchemeWithIt }),
	[](const auto &info) { return std::string(info.param.name); });

/// A direct control that sends a mode key past the cache.
struct DirectModeCall {
	const char *name;
	// The mode key the call sends as a side effect: the focus calls change the focus mode, the
	// iris calls the exposure mode.
	u32 key;
	std::function<bool(ISensorController &)> call;
};

void PrintTo(const DirectModeCall &c, std::ostream *os)
{
	*os << c.name;
}

// Each call has to leave its mode key at something other than 0, because the tests record 0 and
// expect it to be sent again. That is why setFocusMode is given 2.
const DirectModeCall kDirectModeCalls[] = {
	{ "focusFar", KEY_AUTO_FOCUS_MODE, [](ISensorController &c) { return c.focusFar(); } },
	{ "focusNear", KEY_AUTO_FOCUS_MODE, [](ISensorController &c) { return c.focusNear(); } },
	{ "setFocusMode", KEY_AUTO_FOCUS_MODE,
	  [](ISensorController &c) { return c.setFocusMode(2); } },
	{ "irisUp", KEY_EXPOSE_MODE, [](ISensorController &c) { return c.irisUp(); } },
	{ "irisDown", KEY_EXPOSE_MODE, [](ISensorController &c) { return c.irisDown(); } },
	{ "setIrisValue", KEY_EXPOSE_MODE,
	  [](ISensorController &c) { return c.setIrisValue(1000); } },
};

// Pairs each direct control with both ways of sending afterwards: 6 calls by 2 follow-ups make 12
// cases.
class DirectModeTest
	: public SchemeTest,
	  public ::testing::WithParamInterface<std::tuple<DirectModeCall, AfterRefusal>>
{
};

TEST_P(DirectModeTest, TheRecordedModeIsSentAgain)
{
	const auto &[direct, then] = GetParam();
	const int key = static_cast<int>(direct.key);
	// Both schemes record 0, so neither the set of 0 nor the switch to scheme 1 sees a change in
	// the records; only knowing that the direct call went past them can cause a send.
	cache(0, direct.key, 0);
	cache(1, direct.key, 0);
	ASSERT_TRUE(direct.call(*ctrl));
	ASSERT_NE(sim::ispValue(0, direct.key), 0);
	sim::clearJournal();

	if (then == AfterRefusal::SetTheValue)
		EXPECT_EQ(ctrl->setParameter(key, 0, true), 0);
	else
		EXPECT_TRUE(ctrl->setParamScheme(1));

	EXPECT_EQ(setsOf(key), (Lines{ "ia ch=0 cmd=" + std::to_string(key) + " opt=0 val=0" }));
	EXPECT_EQ(sim::ispValue(0, direct.key), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, DirectModeTest,
			 ::testing::Combine(::testing::ValuesIn(kDirectModeCalls),
					    ::testing::Values(AfterRefusal::SetTheValue,
							      AfterRefusal::SwitchToASchemeWithIt)),
			 [](const auto &info) {
				 // Joins both parts into names such as focusFarThenSet, which keeps the 12 names
				 // distinct.
				 return std::string(std::get<0>(info.param).name)
					 + (std::get<1>(info.param) == AfterRefusal::SetTheValue
						    ? "ThenSet"
						    : "ThenSwitch");
			 });

// A direct control's send that lands while a locked set of its key is in flight (after
// the set's send, before the set notes it) leaves the ISP on the direct control's mode:
// a later set of the recorded mode sends it again.
TEST_F(SchemeTest, DirectModeSentDuringASetOfItsKeyIsSentAgain)
{
	for (const DirectModeCall &direct : kDirectModeCalls) {
		const int key = static_cast<int>(direct.key);
		// A record of 5 makes the set of 0 below a real change, so it is sent and the hook fires.
		cache(0, direct.key, 5);
		const std::thread::id setter = std::this_thread::get_id();
		bool sent = false;
		// Runs as a call into the ISP returns, which places the direct control between the set's
		// send and its bookkeeping.
		sim::onIaReturn([&](int, int cmd, int opt) {
			// Only the first set of this key by the test's own thread counts. The direct control's
			// sends come back through the same hook from the other thread and must not start yet
			// another one.
			if (cmd != key || opt != 0 || sent || std::this_thread::get_id() != setter)
				return;
			sent = true;
			std::thread other([&] { EXPECT_TRUE(direct.call(*ctrl)); });
			// Joining inside the hook forces the order: the direct send is finished before the set
			// goes on. A direct control that waited for the lock the set holds would hang here.
			other.join();
		});
		EXPECT_EQ(ctrl->setParameter(key, 0, true), 0) << direct.name;
		// Removes the hook, which refers to this iteration's locals, before they go away and
		// before the next set.
		sim::onIaReturn({});
		ASSERT_TRUE(sent) << direct.name;
		ASSERT_NE(sim::ispValue(0, direct.key), 0) << direct.name;
		sim::clearJournal();

		// The same value as the set before. If the first set had noted 0 as in effect, this one
		// would send nothing and the ISP would stay on the direct control's mode.
		EXPECT_EQ(ctrl->setParameter(key, 0, true), 0) << direct.name;
		EXPECT_EQ(setsOf(key),
			  (Lines{ "ia ch=0 cmd=" + std::to_string(key) + " opt=0 val=0" }))
			<< direct.name;
		EXPECT_EQ(sim::ispValue(0, direct.key), 0) << direct.name;
	}
}

/// A host stream module that throws out of every notification.
class ThrowingVideo : public VideoStreamModule
{
public:
	int getStreamParamList(std::vector<AVStreamParam> &) override { return 0; }
	// The exception travels out through whatever controller call made the notification.
	int notifySensorParam(int, int, int) override { throw std::runtime_error("notify"); }
};

// A switch left through an exception clears its busy bit (a bit left set would
// park setParamMode and setParamScheme for good) and releases the lock.
TEST_F(SchemeTest, SwitchLeftThroughAnExceptionLeavesNoBusyBit)
{
	ThrowingVideo throwing;
	ctrl->setVideoStreamModule(&throwing);
	// Flipping the mirror against scheme 0 makes the switch send it, and that change is what
	// notifies the stream module.
	cache(1, KEY_MIRROR, cached(0, KEY_MIRROR) == 0 ? 1 : 0);

	EXPECT_THROW(ctrl->setParamScheme(1), std::runtime_error);

	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
	// The scheme number is taken over before the entries are sent, so it stays at 1 although the
	// switch was cut short.
	EXPECT_EQ(current(), 1);
	// The controller holds a pointer to the local module, so the simulated one is put back before
	// the local is destroyed. The checks above are EXPECTs, so a failure still reaches this line.
	ctrl->setVideoStreamModule(&sim::videoStream());
}

TEST_F(SchemeTest, LprSwitchSendsDayNightModeAsZeroAndKeepsTheStoredValue)
{
	// A stored 2 shows the substitution: the ISP gets 0 while the scheme keeps its own value.
	cache(1, KEY_DN_MODE, 2);
	EXPECT_EQ(ctrl->LPR_switch_to(1), 0);
	EXPECT_EQ(setsOf(KEY_DN_MODE), (Lines{ "ia ch=0 cmd=144 opt=0 val=0" }));
	EXPECT_EQ(setsOf(KEY_BRIGHTNESS).size(), 1u); // unchanged, sent all the same
	EXPECT_EQ(cached(1, KEY_DN_MODE), 2u);
	EXPECT_EQ(current(), 1);
	EXPECT_EQ(Access::flags(*ctrl), u32(inited_flag));
}

struct WindowCase {
	const char *name;
	int hour;
	int minute;
	int scheme;
	// 1 when some window holds the time, 0 when scheme 0 is only the fallback. It tells 08:00,
	// inside scheme 0's window, from 07:59, inside none.
	int schedule;
};

class WindowTest : public SchemeTest, public ::testing::WithParamInterface<WindowCase>
{
};

// Scheme 0 08:00-18:00, scheme 1 12:00-20:00, scheme 2 22:00-06:00 (never),
// scheme 3 empty.
TEST_P(WindowTest, LowestSchemeWhoseHalfOpenWindowHoldsNow)
{
	const WindowCase &param = GetParam();
	setWindow(0, 8, 0, 18, 0);
	setWindow(1, 12, 0, 20, 0);
	setWindow(2, 22, 0, 6, 0);
	setWindow(3, 0, 0, 0, 0);
	sim::setLocalTime(param.hour, param.minute);
	int scheme = -1;
	int schedule = -1;
	EXPECT_EQ(ctrl->judgeCurScheme(scheme, schedule), 0);
	EXPECT_EQ(scheme, param.scheme);
	EXPECT_EQ(schedule, param.schedule);
}

// At 12:30 the windows of schemes 0 and 1 overlap and the lower number wins. At 18:00 scheme 0's
// window has just ended, leaving scheme 1, and at 20:00 that one has ended too. 23:00 and 00:00
// show that a window over midnight is not wrapped.
INSTANTIATE_TEST_SUITE_P(
	Times, WindowTest,
	::testing::Values(WindowCase{ "t1230", 12, 30, 0, 1 }, WindowCase{ "t1900", 19, 0, 1, 1 },
			  WindowCase{ "t2100", 21, 0, 0, 0 }, WindowCase{ "t0759", 7, 59, 0, 0 },
			  WindowCase{ "t0800", 8, 0, 0, 1 }, WindowCase{ "t1759", 17, 59, 0, 1 },
			  WindowCase{ "t1800", 18, 0, 1, 1 }, WindowCase{ "t2000", 20, 0, 0, 0 },
			  WindowCase{ "t2300", 23, 0, 0, 0 }, WindowCase{ "t0000", 0, 0, 0, 0 }),
	[](const auto &info) { return std::string(info.param.name); });

TEST_F(SchemeTest, WindowBoundsCountTheMinutes)
{
	// Equal start and end hold no time, so no scheme but the one set next can match.
	for (u32 s = 0; s < Access::schemeSum(*ctrl); ++s)
		setWindow(s, 0, 0, 0, 0);
	// Times compare as hour * 100 + minute: 829 is below 830 and outside, 914 is below 915 and
	// inside, 915 itself is outside.
	setWindow(1, 8, 30, 9, 15);
	for (const auto &[hour, minute, inWindow] :
	     { std::tuple{ 8, 29, false }, { 8, 30, true }, { 9, 14, true }, { 9, 15, false } }) {
		sim::setLocalTime(hour, minute);
		int scheme = -1;
		int schedule = -1;
		ctrl->judgeCurScheme(scheme, schedule);
		EXPECT_EQ(scheme, inWindow ? 1 : 0) << hour << ":" << minute;
		EXPECT_EQ(schedule, inWindow ? 1 : 0) << hour << ":" << minute;
	}
}

TEST_F(SchemeTest, WindowPastTheDayHoldsNoTime)
{
	setWindow(0, 1, UINT_MAX, 2, 0); // 01:-1 would be 00:99 in 32 bits
	setWindow(1, 42949673, 0, 2, 0); // 100 * 42949673 would be 4
	setWindow(2, 0, 0, 0, 0);
	setWindow(3, 0, 0, 0, 0);
	// 01:30 counts as 130. With starts wrapped to 99 and 4 and an end of 200, both windows would
	// hold it, so the expected schedule 0 shows that the sums do not wrap.
	sim::setLocalTime(1, 30);
	int scheme = -1;
	int schedule = -1;
	ctrl->judgeCurScheme(scheme, schedule);
	EXPECT_EQ(scheme, 0);
	EXPECT_EQ(schedule, 0);
}

TEST_F(SchemeTest, WholeDayWindowHoldsMidnightAndTheLastMinute)
{
	// Equal bounds mean an empty window, not a whole day, so scheme 0 does not win here despite
	// its lower number.
	setWindow(0, 8, 0, 8, 0);
	// 24:00 is allowed as an end. It counts as 2400, above 23:59 at 2359, so the last minute is
	// still inside.
	setWindow(1, 0, 0, 24, 0);
	for (const auto &[hour, minute] : { std::pair{ 0, 0 }, { 12, 0 }, { 23, 59 } }) {
		sim::setLocalTime(hour, minute);
		int scheme = -1;
		int schedule = -1;
		ctrl->judgeCurScheme(scheme, schedule);
		EXPECT_EQ(scheme, 1) << hour << ":" << minute;
		EXPECT_EQ(schedule, 1) << hour << ":" << minute;
	}
}

struct CheckCase {
	const char *name;
	u32 window[4];
	// 0 for a window that may be saved, 505 for a start past 24:00, 506 for an end past 24:00, 507
	// for a start not before its end.
	int result;
};

class ParamCheckTest : public SchemeTest, public ::testing::WithParamInterface<CheckCase>
{
};

TEST_P(ParamCheckTest, FlushSavesOnlyAValidWindow)
{
	const CheckCase &param = GetParam();
	const u32 *w = param.window;
	setWindow(0, w[0], w[1], w[2], w[3]);
	// Marks the flush: the file shows 99 if it was written and keeps 50 if the window was refused.
	cache(0, KEY_BRIGHTNESS, 99);

	EXPECT_EQ(ctrl->paramCheck(), param.result);
	EXPECT_EQ(ctrl->flush(), param.result);

	const std::vector<KeyVal> file = readSchemeFile(schemePath(0));
	EXPECT_EQ(valueOf(file, KEY_BRIGHTNESS), param.result == 0 ? 99 : 50);
	// A refused flush leaves the earlier file complete, not cut short.
	EXPECT_EQ(file.size(), Access::keyValSum(*ctrl));
}

// With both bounds past 24:00, as in 25:00 to 26:00, the start's code is given. A start of exactly
// 24:00 passes the limit and fails as an empty window. Minutes are not limited to 59: 8:60 counts
// as 860, below 900, and is accepted. The wrapping cases use sums that 32 bits would fold into
// small, valid-looking times.
INSTANTIATE_TEST_SUITE_P(
	Windows, ParamCheckTest,
	::testing::Values(CheckCase{ "overMidnight", { 22, 0, 6, 0 }, 507 },
			  CheckCase{ "empty", { 8, 0, 8, 0 }, 507 },
			  CheckCase{ "endPast2400", { 0, 0, 24, 1 }, 506 },
			  CheckCase{ "startPast2400", { 25, 0, 26, 0 }, 505 },
			  CheckCase{ "startAt2400", { 24, 0, 24, 0 }, 507 },
			  CheckCase{ "wholeDay", { 0, 0, 24, 0 }, 0 },
			  CheckCase{ "office", { 8, 0, 18, 0 }, 0 },
			  CheckCase{ "minutes60", { 8, 60, 9, 0 }, 0 },
			  CheckCase{ "startMinuteWraps", { 1, UINT_MAX, 2, 0 }, 505 },
			  CheckCase{ "startHourWraps", { 42949673, 0, 2, 0 }, 505 },
			  CheckCase{ "endMinuteWraps", { 1, 0, 2, UINT_MAX }, 506 },
			  CheckCase{ "endHourWraps", { 0, 0, 42949673, 0 }, 506 }),
	[](const auto &info) { return std::string(info.param.name); });

struct BusyCase {
	const char *name;
	std::function<bool(ISensorController &)> op;
	// Reads the state back after the operation, whose own return value the test ignores.
	std::function<bool(ISensorController &)> done;
};

class BusyWaitTest : public SchemeTest, public ::testing::WithParamInterface<BusyCase>
{
};

// The operation polls the busy bits every 0.5 s of simulated time and acts once
// they are clear.
TEST_P(BusyWaitTest, WaitsInHalfSecondStepsWhileBusy)
{
	const BusyCase &param = GetParam();
	Access::thread(*ctrl).stop(); // only the operation's waits count below
	// Sets a busy bit by hand, so the operation has to wait although no restore is running.
	Access::setFlags(*ctrl, inited_flag | restoring_flag);
	const uint64_t waits = sim::waitCount();
	std::atomic<bool> finished{ false };
	// The operation blocks on simulated time, so it needs its own thread while this one moves the
	// clock.
	std::thread caller([&] {
		param.op(*ctrl);
		finished = true;
	});
	// Polls in real time until the caller has entered its nth wait, and gives up after 50000 naps
	// of at least 100 microseconds, some 5 seconds, instead of hanging.
	auto awaitWaits = [](uint64_t n) {
		for (int i = 0; i < 50000 && sim::waitCount() < n; ++i)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		return sim::waitCount() >= n;
	};
	// The clock may move only once the caller is waiting; otherwise the 499 ms would pass before
	// its wait began.
	ASSERT_TRUE(awaitWaits(waits + 1));
	sim::advance(499);
	// Real time in which a caller woken too early could show itself by starting a second wait.
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	EXPECT_EQ(sim::waitCount(), waits + 1);
	sim::advance(1); // still busy: a second wait
	ASSERT_TRUE(awaitWaits(waits + 2));
	EXPECT_FALSE(finished);

	// The bit is cleared before the clock moves. In the other order the caller could wake, still
	// see it busy and begin a third wait that no advance would end, leaving join() stuck.
	Access::setFlags(*ctrl, inited_flag);
	sim::advance(500);
	caller.join();
	EXPECT_TRUE(finished);
	// Two waits in all: the operation acts as soon as it finds the bits clear, without another
	// half second.
	EXPECT_EQ(sim::waitCount(), waits + 2);
	EXPECT_TRUE(param.done(*ctrl));
}

INSTANTIATE_TEST_SUITE_P(
	Ops, BusyWaitTest,
	::testing::Values(BusyCase{ "setParamScheme",
				    [](ISensorController &c) { return c.setParamScheme(2); },
				    [](ISensorController &c) {
					    int s = -1;
					    c.getParamScheme(s);
					    return s == 2;
				    } },
			  BusyCase{ "setParamMode",
				    [](ISensorController &c) { return c.setParamMode(0); },
				    [](ISensorController &c) {
					    int m = -1;
					    c.getParamMode(m);
					    return m == 0;
				    } }),
	[](const auto &info) { return std::string(info.param.name); });

// Uses a bare controller without the fixture, never initialised, so there are no scheme arrays for
// these calls to read.
TEST(SchemesBeforeInit, OperationsTouchNoArrays)
{
	ISensorController c;
	// Starts at 7 so that the -1 below is seen to come from the getter.
	int value = 7;
	EXPECT_TRUE(c.getParamScheme(value));
	EXPECT_EQ(value, -1);
	// Nothing to save counts as success here, although paramCheck answers 507 in the same state;
	// on a started controller flush passes that code on.
	EXPECT_EQ(c.flush(), 0);
	EXPECT_EQ(c.paramCheck(), 507);
	int scheme = -1;
	int schedule = -1;
	EXPECT_EQ(c.judgeCurScheme(scheme, schedule), 0);
	EXPECT_EQ(scheme, 0);
	EXPECT_EQ(schedule, 0);
	// Both switches answer 0 without taking effect: the current scheme is still -1 afterwards.
	EXPECT_EQ(c.switch_to(0), 0);
	EXPECT_EQ(c.LPR_switch_to(0), 0);
	c.getParamScheme(value);
	EXPECT_EQ(value, -1);
}

} // namespace
