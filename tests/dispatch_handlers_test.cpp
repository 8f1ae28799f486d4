// Special-key handlers, notifications to the video-stream module, day/night state.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

class HandlerTest : public DispatchFixture
{
};

TEST_F(HandlerTest, WdrIsBracketedByItsTwoNotices)
{
	EXPECT_EQ(ctrl->setParameter(2368, 1, true), 0);
	EXPECT_EQ(calls(),
		  (Lines{ "video ch=1 code=2370 val=0", "video ch=1 code=2368 val=1",
			  "ia ch=0 cmd=2368 opt=0 val=1", "video ch=1 code=2370 val=1" }));
	EXPECT_EQ(cached(0, 2368), 1u);
}

TEST_F(HandlerTest, WdrReturnsTheNotificationResultAndOnlyReportsTheCommand)
{
	sim::ispSetFail(0, 2368, -1);
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameter(2368, 1, true), 0); });
	EXPECT_TRUE(contains(out,
			     "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)   ~~~Assertion "
			     "failed.\n"))
		<< out;
	EXPECT_TRUE(contains(out, "fun:doHwdr")) << out;
	EXPECT_EQ(calls().back(), "video ch=1 code=2370 val=1");

	sim::ispSetFail(0, 2368, 0);
	video.setNotifyResult(-3);
	EXPECT_EQ(ctrl->setParameter(2368, 2, true), -2368);
	EXPECT_EQ(cached(0, 2368), 1u);
}

TEST_F(HandlerTest, HiddenWdrForcesZeroAndSendsNothing)
{
	Access::setShowWdr(*ctrl, false);
	cache(0, 2368, 1);
	KeyVal list[] = { { 2368, 1 } };
	EXPECT_EQ(ctrl->setParameters(list, 1, false), 0);
	EXPECT_EQ(list[0].value, 0u);
	EXPECT_TRUE(calls().empty());
}

TEST_F(HandlerTest, ImageAdjustSendsThenNotifies)
{
	EXPECT_EQ(ctrl->setParameter(2432, 3, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=2432 opt=0 val=3", "video ch=1 code=2432 val=3" }));
	sim::ispSetFail(0, 2432, -5);
	EXPECT_EQ(ctrl->setParameter(2432, 4, true), 0) << "an IA failure is only reported";
	EXPECT_EQ(cached(0, 2432), 4u);
}

TEST_F(HandlerTest, AntiShakeNotifiesThenSendsAndReturnsTheCommandResult)
{
	EXPECT_EQ(ctrl->setParameter(2416, 1, true), 0);
	EXPECT_EQ(calls(), (Lines{ "video ch=1 code=2416 val=1", "ia ch=0 cmd=2416 opt=0 val=1" }));
	video.setNotifyResult(-3);
	EXPECT_EQ(ctrl->setParameter(2416, 0, true), 0);
	sim::ispSetFail(0, 2416, -4);
	EXPECT_EQ(ctrl->setParameter(2416, 1, true), -2416);
}

struct ReportCase {
	u32 key;
	bool iaFails; ///< else the video module fails
	const char *function;
	std::vector<std::string> reports;
};

void PrintTo(const ReportCase &c, std::ostream *os)
{
	*os << c.function;
}

class HandlerReportTest : public DispatchFixture, public testing::WithParamInterface<ReportCase>
{
};

TEST_P(HandlerReportTest, FailedStepIsReportedAndOnlyReported)
{
	const ReportCase &c = GetParam();
	if (c.iaFails)
		sim::ispSetFail(0, static_cast<int>(c.key), -5);
	else
		video.setNotifyResult(-3);
	const std::string out = stdoutOf(
		[&] { EXPECT_EQ(ctrl->setParameter(static_cast<int>(c.key), 1, true), 0); });
	for (const std::string &report : c.reports) {
		const std::string message = report + "   ~~~Assertion failed.\n";
		EXPECT_TRUE(contains(out, message)) << out;
		EXPECT_EQ(headerOf(out, message),
			  std::string("[sensor assert] file:"
				      "ISensorController.cpp fun:")
				  + c.function + " line:");
	}
	EXPECT_EQ(cached(0, c.key), 1u);
}

INSTANTIATE_TEST_SUITE_P(
	Handlers, HandlerReportTest,
	testing::Values(ReportCase{ 2432,
				    true,
				    "doImageAdjust",
				    { "SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)" } },
			ReportCase{ 2416,
				    false,
				    "doDIS",
				    { "SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)" } },
			ReportCase{ 2384,
				    false,
				    "doMirror",
				    { "SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)" } },
			ReportCase{ 2385,
				    false,
				    "doBeaway",
				    { "SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)",
				      "SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)" } }),
	[](const testing::TestParamInfo<ReportCase> &info) { return info.param.function; });

TEST_F(HandlerTest, PanoramaOnlyNotifiesAndNeverFails)
{
	video.setNotifyResult(-3);
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameter(9000, 5, true), 0); });
	EXPECT_EQ(calls(), (Lines{ "video ch=1 code=9000 val=5" }));
	EXPECT_TRUE(contains(out, "SNS_SUCCESS == notifyToVideo(nKey, nVal)")) << out;
	EXPECT_EQ(cached(0, 9000), 5u);
}

TEST_F(HandlerTest, WithoutVideoModuleNotificationsSucceedSilently)
{
	ctrl->setVideoStreamModule(nullptr);
	sim::ispSetFail(0, 2368, -1);
	sim::ispSetFail(0, 2432, -1);
	EXPECT_EQ(ctrl->setParameter(9000, 5, true), 0);
	EXPECT_EQ(ctrl->setParameter(2368, 1, true), 0);
	EXPECT_EQ(ctrl->setParameter(2432, 1, true), 0);
	EXPECT_EQ(ctrl->notifyToVideo(1, 2), 0);
	for (const std::string &line : calls())
		EXPECT_EQ(line.rfind("ia ", 0), 0u) << line;
}

TEST_F(HandlerTest, DoubleSensorDeviceNotifiesChannelOne)
{
	Access::setDeviceType(*ctrl, 13);
	Access::setCameraId(*ctrl, 3);
	EXPECT_EQ(ctrl->notifyToVideo(9001, 7), 0);
	Access::setDeviceType(*ctrl, 1);
	EXPECT_EQ(ctrl->notifyToVideo(9001, 8), 0);
	EXPECT_EQ(calls(), (Lines{ "video ch=1 code=9001 val=7", "video ch=3 code=9001 val=8" }));
	video.setNotifyResult(-9);
	EXPECT_EQ(ctrl->notifyToVideo(9001, 8), -9);
}

struct MirrorCase {
	u32 requested;
	u32 beaway;
	u32 sent;
};

class MirrorTest : public DispatchFixture, public testing::WithParamInterface<MirrorCase>
{
};

TEST_P(MirrorTest, BeawaySwapsOneAndTwo)
{
	const MirrorCase &c = GetParam();
	cache(0, 2385, c.beaway);
	cache(0, 2384, 9);
	EXPECT_EQ(ctrl->setParameter(2384, static_cast<int>(c.requested), true), 0);
	const std::string v = std::to_string(c.sent);
	EXPECT_EQ(calls(),
		  (Lines{ "video ch=1 code=2384 val=" + v, "ia ch=0 cmd=2384 opt=0 val=" + v }));
	EXPECT_EQ(cached(0, 2384), c.requested) << "the cache keeps the caller's choice";
}

INSTANTIATE_TEST_SUITE_P(Values, MirrorTest,
			 testing::Values(MirrorCase{ 1, 1, 2 }, MirrorCase{ 2, 1, 1 },
					 MirrorCase{ 0, 1, 0 }, MirrorCase{ 3, 1, 3 },
					 MirrorCase{ 1, 0, 1 }, MirrorCase{ 2, 0, 2 }),
			 [](const testing::TestParamInfo<MirrorCase> &info) {
				 return "Mirror" + std::to_string(info.param.requested) + "Beaway"
					 + std::to_string(info.param.beaway);
			 });

TEST_F(HandlerTest, MirrorTracesRequestedAndEffectiveValues)
{
	setDebugSwitch(6, false);
	cache(0, 2385, 1);
	const std::string out = stdoutOf([&] { ctrl->setParameter(2384, 1, true); });
	EXPECT_TRUE(contains(out, "fun:doMirror")) << out;
	EXPECT_TRUE(contains(out, "nMirror(1 --> 2), nBeaway:1\n")) << out;
}

TEST_F(HandlerTest, BeawayTellsTheVideoModuleTheEffectiveMirror)
{
	cache(0, 2384, 2);
	EXPECT_EQ(ctrl->setParameter(2385, 1, true), 0);
	EXPECT_EQ(calls(),
		  (Lines{ "video ch=1 code=2384 val=1", "video ch=1 code=2385 val=1",
			  "ia ch=0 cmd=2385 opt=0 val=1" }));
	EXPECT_EQ(cached(0, 2384), 2u);
	EXPECT_EQ(cached(0, 2385), 1u);
}

TEST_F(HandlerTest, HiddenBeawayForcesZero)
{
	setshowBeawayFalg(false);
	KeyVal list[] = { { 2385, 1 } };
	EXPECT_EQ(ctrl->setParameters(list, 1, true), 0);
	setshowBeawayFalg(true);
	EXPECT_EQ(list[0].value, 0u);
	EXPECT_EQ(cached(0, 2385), 0u);
	EXPECT_TRUE(calls().empty());
}

TEST_F(HandlerTest, DayNightThresholdsTravelAsOneRecord)
{
	cache(0, 145, 10);
	cache(0, 154, 3);
	cache(1, 145, 99);
	setDebugSwitch(6, false);
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameter(146, 20, true), 0); });
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=146 opt=0 rec=10,20,3" }));
	EXPECT_TRUE(contains(out,
			     "m_nCurScheme(0) dn_thr_st.d2n_thr(10) dn_thr_st.n2d_thr(20)  "
			     "dn_thr_st.dn_sensitivity(3)\n"))
		<< out;
}

TEST_F(HandlerTest, DayNightTimesTravelAsOneRecord)
{
	cache(0, 149, 18);
	cache(0, 151, 6);
	setDebugSwitch(6, false);
	const std::string out = stdoutOf([&] { EXPECT_EQ(ctrl->setParameter(150, 30, true), 0); });
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=150 opt=0 rec=18,30,6,0" }));
	EXPECT_TRUE(contains(out,
			     "m_nCurScheme(0) dn_time_st.d2n_hour(18) dn_time_st.d2n_min(30) "
			     "dn_time_st.n2d_hour(6) dn_time_st.n2d_min(0) \n"))
		<< out;
}

TEST_F(HandlerTest, RestoringHidesThresholdFailuresButNotTimeFailures)
{
	sim::ispSetFail(0, 145, -1);
	sim::ispSetFail(0, 149, -1);
	EXPECT_EQ(ctrl->setParameter(145, 1, true), -145);
	Access::setFlags(*ctrl, restoring_flag);
	EXPECT_EQ(ctrl->setParameter(145, 1, true), 0);
	EXPECT_EQ(ctrl->setParameter(149, 1, true), -149);
}

TEST_F(HandlerTest, HandlerReadsCompanionsOfTheSchemeBeingApplied)
{
	cache(0, 149, 18);
	cache(2, 149, 20);
	Access::setSchemes(*ctrl, 2, 0);
	Access::setFlags(*ctrl, switching_flag);
	EXPECT_EQ(ctrl->setParameter(152, 5, true), 0);
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=152 opt=0 rec=20,0,0,5" }));
}

TEST_F(HandlerTest, DayNightState)
{
	int state = -1;
	sim::ispSetNight(0, true);
	EXPECT_TRUE(ctrl->getDNState(state));
	EXPECT_NE(state, 0);
	sim::ispSetNight(0, false);
	EXPECT_TRUE(ctrl->getDNState(state));
	EXPECT_EQ(state, 0);
	sim::ispSetFail(0, 153, -1);
	EXPECT_FALSE(ctrl->getDNState(state));
}

} // namespace
