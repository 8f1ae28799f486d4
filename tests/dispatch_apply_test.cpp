// Parameter application: skip test, special paths, handler failures, cache.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

class ApplyTest : public DispatchFixture
{
};

TEST_F(ApplyTest, SendsAndCachesThenSkipsTheSameValue)
{
	EXPECT_EQ(ctrl->setParameter(34, 50, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=50" }));
	EXPECT_EQ(cached(0, 34), 50u);

	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameter(34, 50, true), 0);
	EXPECT_TRUE(calls().empty());

	EXPECT_EQ(ctrl->setParameter(34, 60, false), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=60" }));
	EXPECT_EQ(cached(0, 34), 50u) << "an unsaved value leaves the cache";
}

TEST_F(ApplyTest, DuringASwitchComparesWithTheSchemeLeft)
{
	cache(0, 34, 50);
	cache(1, 34, 70);
	Access::setSchemes(*ctrl, 1, 0);
	Access::setFlags(*ctrl, switching_flag);

	KeyVal same[] = { { 34, 50 } };
	EXPECT_EQ(ctrl->setParameters(same, 1, true), 0);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(cached(1, 34), 70u);

	KeyVal other[] = { { 34, 60 } };
	EXPECT_EQ(ctrl->setParameters(other, 1, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=60" }));
	EXPECT_EQ(cached(1, 34), 60u);
	EXPECT_EQ(cached(0, 34), 50u);
}

TEST_F(ApplyTest, BeforeTheFirstSwitchSendsEverythingAndCachesNothing)
{
	Access::setSchemes(*ctrl, -1, -1);
	setDebugSwitch(6, false);
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameter(34, 0, true), 0); });
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=0" }));
	EXPECT_FALSE(contains(out, "SET_KEY_VAL FAILED")) << out;
	for (u32 s = 0; s <= kSchemes; ++s)
		EXPECT_EQ(cached(s, 34), 0u);
}

struct SchemeModeCase {
	u32 value;
	bool save;
	bool schedule;
	bool dayNight;
	u32 scheme0;
	u32 others;
};

void PrintTo(const SchemeModeCase &c, std::ostream *os)
{
	*os << "value " << c.value << (c.save ? " saved" : " unsaved");
}

class SchemeModeTest : public DispatchFixture, public testing::WithParamInterface<SchemeModeCase>
{
};

TEST_P(SchemeModeTest, SchemeZeroSetsTheModeAndTheOtherSchemes)
{
	const SchemeModeCase &c = GetParam();
	cache(0, 8000, 5);
	cache(kSchemes, 8000, 9);
	EXPECT_EQ(ctrl->setParameter(8000, static_cast<int>(c.value), c.save), 0);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(Access::scheduleMode(*ctrl), c.schedule);
	EXPECT_EQ(Access::dayNightMode(*ctrl), c.dayNight);
	EXPECT_EQ(cached(0, 8000), c.scheme0);
	for (u32 s = 1; s < kSchemes; ++s)
		EXPECT_EQ(cached(s, 8000), c.others) << s;
	EXPECT_EQ(cached(kSchemes, 8000), 9u) << "the factory set keeps its value";
}

INSTANTIATE_TEST_SUITE_P(Values, SchemeModeTest,
			 testing::Values(SchemeModeCase{ 1, true, true, false, 1, 1 },
					 SchemeModeCase{ 2, true, false, true, 2, 2 },
					 SchemeModeCase{ 7, true, false, false, 7, 0 },
					 SchemeModeCase{ 2, false, false, true, 5, 2 }));

TEST_F(ApplyTest, SchemeModeOutsideSchemeZeroIsOnlyCached)
{
	Access::setSchemes(*ctrl, 1, 0);
	EXPECT_EQ(ctrl->setParameter(8000, 2, true), 0);
	EXPECT_FALSE(Access::dayNightMode(*ctrl));
	EXPECT_EQ(cached(1, 8000), 2u);
	EXPECT_EQ(cached(2, 8000), 0u);
	EXPECT_TRUE(calls().empty());
}

TEST_F(ApplyTest, KeysWithoutHandlerAreOnlyCached)
{
	KeyVal list[] = { { 8001, 6 }, { 10, 1 } };
	EXPECT_EQ(ctrl->setParameters(list, 2, true), 0);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(cached(0, 8001), 6u);
	EXPECT_EQ(cached(0, 10), 1u);
}

TEST_F(ApplyTest, DayNightControlsOutsideSchemeZeroAreCachedNotSent)
{
	Access::setDayNightMode(*ctrl, true);
	Access::setSchemes(*ctrl, 1, 0);
	EXPECT_EQ(ctrl->setParameter(145, 40, true), 0);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(cached(1, 145), 40u);

	EXPECT_EQ(ctrl->setParameter(154, 3, true), 0) << "154 is no day/night control key";
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=154 opt=0 rec=40,0,3" }));
}

TEST_F(ApplyTest, DayNightControlsOfSchemeZeroAreCarriedIntoSchemeOne)
{
	Access::setDayNightMode(*ctrl, true);
	EXPECT_EQ(ctrl->setParameter(145, 40, false), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=145 opt=0 rec=40,0,0" }));
	EXPECT_EQ(cached(1, 145), 40u);
	EXPECT_EQ(cached(0, 145), 0u);

	EXPECT_EQ(ctrl->setParameter(144, 1, true), 0);
	EXPECT_EQ(cached(1, 144), 1u);
	EXPECT_EQ(cached(0, 144), 1u);
	EXPECT_EQ(cached(2, 144), 0u);

	// A value the ISP refused is carried nowhere.
	sim::ispSetFail(0, 144, -4);
	EXPECT_EQ(ctrl->setParameter(144, 2, true), -144);
	EXPECT_EQ(cached(1, 144), 1u);
	EXPECT_EQ(cached(0, 144), 1u);
}

TEST_F(ApplyTest, DayNightControlsAreCarriedIntoTheOnlyOtherScheme)
{
	Access::useSchemes(*ctrl, 2, keys());
	Access::setDayNightMode(*ctrl, true);
	EXPECT_EQ(ctrl->setParameter(145, 40, true), 0);
	EXPECT_EQ(cached(1, 145), 40u);
}

class FailureTest : public DispatchFixture, public testing::WithParamInterface<int>
{
};

TEST_P(FailureTest, StopsAtTheFailingEntry)
{
	const int code = GetParam();
	sim::ispSetFail(0, 96, code);
	setDebugSwitch(6, false);
	KeyVal list[] = { { 34, 1 }, { 2337, 2 }, { 96, 3 }, { 146, 4 } };
	int ret = 0;
	const std::string out = stdoutOf([&] { ret = ctrl->setParameters(list, 4, true); });
	EXPECT_EQ(ret, -96);
	EXPECT_EQ(cached(0, 34), 1u);
	EXPECT_EQ(cached(0, 2337), 2u);
	EXPECT_EQ(cached(0, 96), 0u);
	EXPECT_EQ(cached(0, 146), 0u);
	for (const std::string &line : calls())
		EXPECT_FALSE(contains(line, "cmd=146")) << line;
	const bool traced = code == -1 || code == -4 || code == -5;
	const std::string failure = "set KEY_METER_AREA (96,3) func:&ISensorController::doIaCmd "
				    "ia_cmd:96 ~~~failed ia_ret="
		+ std::to_string(code) + "\n";
	EXPECT_EQ(contains(out, failure), traced) << out;
	EXPECT_EQ(contains(out, "[sensor err]"), traced) << out;
	if (traced) {
		EXPECT_EQ(headerOf(out, failure),
			  "[sensor err] file:ISensorController.cpp fun:setParameters line:");
	}
}

INSTANTIATE_TEST_SUITE_P(Codes, FailureTest, testing::Values(-1, -4, -5, -2, -7, 1));

TEST_F(ApplyTest, FailingSpecialHandlerStopsWithItsKey)
{
	sim::ispSetFail(0, 150, -4);
	KeyVal list[] = { { 150, 30 }, { 34, 1 } };
	EXPECT_EQ(ctrl->setParameters(list, 2, true), -150);
	EXPECT_EQ(cached(0, 34), 0u);
}

TEST_F(ApplyTest, FailureResultIsNegativeForEveryKey)
{
	const struct {
		u32 key;
		int result;
	} cases[] = { { 0, INT_MIN },
		      { 1, -1 },
		      { 0x7fffffff, -0x7fffffff },
		      { 0x80000000u, INT_MIN },
		      { 0x80000005u, INT_MIN },
		      { 0xffffffffu, INT_MIN } };
	for (const auto &c : cases) {
		// A key outside the map goes out as its own command.
		sim::ispSetFail(0, static_cast<int>(c.key), -4);
		KeyVal entry = { c.key, 1 };
		int ret = 0;
		stdoutOf([&] { ret = ctrl->setParameters(&entry, 1, true); });
		EXPECT_EQ(ret, c.result) << c.key;
		sim::ispSetFail(0, static_cast<int>(c.key), 0);
	}
}

TEST_F(ApplyTest, KeyMissingFromMapIsReportedAndSentAsItsOwnCommand)
{
	setDebugSwitch(6, false);
	KeyVal list[] = { { 12, 5 }, { 34, 6 } };
	int ret = -99;
	const std::string out = stdoutOf([&] { ret = ctrl->setParameters(list, 2, true); });
	EXPECT_EQ(ret, 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=12 opt=0 val=5", "ia ch=0 cmd=34 opt=0 val=6" }));
	EXPECT_TRUE(contains(out,
			     "-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, "
			     "stKeyCmdTmp)   ~~~Assertion failed.\n"))
		<< out;
	EXPECT_TRUE(contains(out, "p_pKeyval[0].key(12)")) << out;
	EXPECT_TRUE(contains(out, "\x1b[0m\x1b[32mnot find (12) \n")) << out;
	EXPECT_TRUE(
		contains(out, "set unknow key (12,5) func:ISensorController::doIaCmd ia_cmd:12"))
		<< out;
	EXPECT_TRUE(contains(out,
			     "SET_KEY_VAL FAILED, m_nCurScheme(0), p_pKeyval[0].key(12), "
			     "p_pKeyval[0].value(5),  maybe jixin\n"))
		<< out;
	EXPECT_EQ(headerOf(out, "SET_KEY_VAL FAILED"),
		  "[sensor dbg] file:ISensorController.cpp fun:setParameters line:");
	EXPECT_EQ(cached(0, 34), 6u);
}

TEST_F(ApplyTest, ListEndsWithOneNewlineAtTheDefaultLevel)
{
	EXPECT_EQ(stdoutOf([&] { ctrl->setParameter(34, 3, true); }), "\n");
	sim::ispSetFail(0, 34, -1);
	EXPECT_EQ(stdoutOf([&] { ctrl->setParameter(34, 4, true); }), "");
}

TEST_F(ApplyTest, TracesAppliedEntriesInRedWithTheRow)
{
	setDebugSwitch(6, false);
	const std::string out = stdoutOf([&] { ctrl->setParameter(2337, -3, true); });
	EXPECT_TRUE(contains(out,
			     "\x1b[0m\x1b[31m====================== set KEY_SATURATION "
			     "(2337,-3) func:&ISensorController::doIaCmd ia_cmd:2337 "
			     "=====================\n"))
		<< out;
	EXPECT_TRUE(contains(out, "p_Parameters22222222222(2337, -3)\n")) << out;
	EXPECT_EQ(headerOf(out, "p_Parameters22222222222"),
		  "[sensor dbg] file:ISensorController.cpp fun:setParameter line:");
	const std::string again = stdoutOf([&] { ctrl->setParameter(2337, -3, true); });
	EXPECT_TRUE(contains(again,
			     "ignore, (2337,4294967293) is newest, "
			     "m_nFlags.switching_flag(0), m_nLastScheme(-1), "
			     "m_nCurScheme(0)!!!\n"))
		<< again;
}

struct ThermalCase {
	u32 key;
	Lines thermal;
	Lines other;
};

void PrintTo(const ThermalCase &c, std::ostream *os)
{
	*os << "key " << c.key;
}

class ThermalKeyTest : public DispatchFixture, public testing::WithParamInterface<ThermalCase>
{
};

TEST_P(ThermalKeyTest, ChannelTwoTakesItsOwnPath)
{
	const ThermalCase &c = GetParam();
	Access::setCameraId(*ctrl, 2);
	EXPECT_EQ(ctrl->setParameter(static_cast<int>(c.key), 1, true), 0);
	EXPECT_EQ(calls(), c.thermal);
	EXPECT_EQ(cached(0, c.key), 1u);

	Access::setCameraId(*ctrl, 1);
	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameter(static_cast<int>(c.key), 0, true), 0);
	EXPECT_EQ(calls(), c.other);
}

TEST_P(ThermalKeyTest, AValueSentUnsavedLeavesTheRecordedOneToBeSent)
{
	const ThermalCase &c = GetParam();
	Access::setCameraId(*ctrl, 2);
	cache(0, c.key, 1);
	EXPECT_EQ(ctrl->setParameter(static_cast<int>(c.key), 0, false), 0);
	sim::clearJournal();
	EXPECT_EQ(ctrl->setParameter(static_cast<int>(c.key), 1, true), 0);
	EXPECT_EQ(calls(), c.thermal);
}

INSTANTIATE_TEST_SUITE_P(
	Keys, ThermalKeyTest,
	testing::Values(
		ThermalCase{ 8201,
			     { "video ch=2 code=8201 val=1" },
			     { "ia ch=0 cmd=8201 opt=0 val=0" } },
		ThermalCase{ 2384,
			     { "video ch=2 code=2384 val=1", "ia ch=1 cmd=2384 opt=0 val=1" },
			     { "video ch=1 code=2384 val=0", "ia ch=0 cmd=2384 opt=0 val=0" } },
		ThermalCase{ 2416,
			     { "video ch=2 code=2416 val=1", "ia ch=1 cmd=2416 opt=0 val=1" },
			     { "video ch=1 code=2416 val=0", "ia ch=0 cmd=2416 opt=0 val=0" } }));

TEST_F(ApplyTest, ChannelTwoIgnoresFailuresOfItsOwnPath)
{
	Access::setCameraId(*ctrl, 2);
	sim::ispSetFail(1, 2416, -1);
	video.setNotifyResult(-3);
	KeyVal list[] = { { 2416, 1 }, { 8217, 1 }, { 34, 2 } };
	EXPECT_EQ(ctrl->setParameters(list, 3, true), 0);
	EXPECT_EQ(cached(0, 2416), 1u);
	EXPECT_EQ(cached(0, 34), 2u);
}

TEST_F(ApplyTest, WithoutMapOrSchemesNothingCrashes)
{
	ISensorController bare;
	KeyVal list[] = { { 34, 1 }, { 8000, 2 } };
	EXPECT_EQ(bare.setParameters(list, 2, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=34 opt=0 val=1" }));
	EXPECT_EQ(bare.setParameters(nullptr, 0, true), 0);
}

} // namespace
