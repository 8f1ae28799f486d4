// Focus, zoom, iris and the lens read-outs.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

class DirectLens : public DispatchFixture
{
protected:
	void lockZoomFocus(bool on)
	{
		SensorZoomFocusParam param;
		param.setLockZoomFocusEnable(on);
		ctrl->setSensorZoomFocusParam(param);
	}
};

TEST_F(DirectLens, FocusSetsAutoFocusModeThenSteps)
{
	EXPECT_TRUE(ctrl->focusFar());
	EXPECT_TRUE(ctrl->focusNear());
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=1536 opt=0 val=1", "ia ch=0 cmd=1554 opt=0 val=1",
			  "ia ch=0 cmd=1536 opt=0 val=1", "ia ch=0 cmd=1553 opt=0 val=1" }));
}

TEST_F(DirectLens, FocusIgnoresModeFailureButReportsStepFailure)
{
	sim::ispSetFail(0, 1536, -1);
	EXPECT_TRUE(ctrl->focusFar());
	sim::ispSetFail(0, 1553, -4);
	EXPECT_FALSE(ctrl->focusNear());
}

TEST_F(DirectLens, IrisStepsOnlyAfterManualExposure)
{
	EXPECT_TRUE(ctrl->irisUp());
	EXPECT_TRUE(ctrl->irisDown());
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=16 opt=0 val=3", "ia ch=0 cmd=83 opt=0 val=1",
			  "ia ch=0 cmd=16 opt=0 val=3", "ia ch=0 cmd=84 opt=0 val=1" }));

	sim::clearJournal();
	sim::ispSetFail(0, 16, -1);
	EXPECT_FALSE(ctrl->irisUp());
	EXPECT_FALSE(ctrl->irisDown());
	EXPECT_FALSE(ctrl->setIrisValue(1000));
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=16 opt=0 val=3", "ia ch=0 cmd=16 opt=0 val=3",
			  "ia ch=0 cmd=16 opt=0 val=3" }));
}

TEST_F(DirectLens, IrisValueIsClamped)
{
	const struct {
		int given;
		int sent;
	} cases[] = { { INT_MIN, 256 },	  { -1, 256 },	       { 0, 256 },     { 100, 256 },
		      { 255, 256 },	  { 256, 256 },	       { 4000, 4000 }, { 25600, 25600 },
		      { 25601, 1048576 }, { INT_MAX, 1048576 } };
	for (const auto &c : cases) {
		sim::clearJournal();
		EXPECT_TRUE(ctrl->setIrisValue(c.given)) << c.given;
		EXPECT_EQ(calls(),
			  (Lines{ "ia ch=0 cmd=16 opt=0 val=3",
				  "ia ch=0 cmd=82 opt=0 val=" + std::to_string(c.sent) }))
			<< c.given;
	}
	int value = 0;
	EXPECT_TRUE(ctrl->getIrisValue(value));
	EXPECT_EQ(value, 1048576);
}

TEST_F(DirectLens, ZoomRatioFollowsThePositionTable)
{
	const int table[16] = { 16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
				30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424 };
	struct Case {
		int position;
		int ratio;
	};
	std::vector<Case> cases
		= { { 0, 1000 },     { 1, 1000 },     { 16383, 1000 }, { 16385, 1001 },
		    { 20480, 1500 }, { 24575, 2000 }, { 29584, 6500 }, { 31423, 15995 } };
	for (int j = 0; j < 16; ++j)
		cases.push_back({ table[j], (j + 1) * 1000 });
	for (const Case &c : cases) {
		sim::ispSetValue(0, 1568, c.position);
		int position = -1;
		int ratio = -1;
		EXPECT_TRUE(ctrl->getZoomValue(position, ratio)) << c.position;
		EXPECT_EQ(position, c.position);
		EXPECT_EQ(ratio, c.ratio) << c.position;
	}
}

TEST_F(DirectLens, ZoomAboveTheTableLeavesTheRatio)
{
	// A negative position is a very high motor position.
	for (int position : { 31425, 65535, INT_MAX, -1 }) {
		sim::ispSetValue(0, 1568, position);
		int read = 0;
		int ratio = -7;
		EXPECT_TRUE(ctrl->getZoomValue(read, ratio)) << position;
		EXPECT_EQ(read, position);
		EXPECT_EQ(ratio, -7) << position;
	}
}

TEST_F(DirectLens, FailedZoomReadLeavesBothArguments)
{
	sim::ispSetFail(0, 1568, -1);
	int position = 5;
	int ratio = 6;
	EXPECT_FALSE(ctrl->getZoomValue(position, ratio));
	EXPECT_EQ(position, 5);
	EXPECT_EQ(ratio, 6);
}

TEST_F(DirectLens, SingleCommandOperations)
{
	int focus = 0;
	int mode = 0;
	u32 statistic = 0;
	sim::ispSetValue(0, 1648, 4242);
	EXPECT_TRUE(ctrl->zoomIn());
	EXPECT_TRUE(ctrl->zoomOut());
	EXPECT_TRUE(ctrl->setZoomValue(20000));
	EXPECT_TRUE(ctrl->setPTZRunState(2));
	EXPECT_TRUE(ctrl->setFocusValue(300));
	EXPECT_TRUE(ctrl->getFocusValue(focus));
	EXPECT_TRUE(ctrl->setFocusMode(0));
	EXPECT_TRUE(ctrl->getFocusMode(mode));
	EXPECT_TRUE(ctrl->getAFStatistic(statistic));
	EXPECT_EQ(focus, 300);
	EXPECT_EQ(mode, 0);
	EXPECT_EQ(statistic, 4242u);
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=1569 opt=0 val=1", "ia ch=0 cmd=1570 opt=0 val=1",
			  "ia ch=0 cmd=1568 opt=0 val=20000", "ia ch=0 cmd=1632 opt=0 val=2",
			  "ia ch=0 cmd=1552 opt=0 val=300", "ia ch=0 cmd=1552 opt=1 val=300",
			  "ia ch=0 cmd=1536 opt=0 val=0", "ia ch=0 cmd=1536 opt=1 val=0",
			  "ia ch=0 cmd=1648 opt=1 val=4242" }));
}

TEST_F(DirectLens, SecondChannelUsesIaChannelOne)
{
	Access::setCameraId(*ctrl, 2);
	EXPECT_TRUE(ctrl->zoomIn());
	EXPECT_EQ(calls(), (Lines{ "ia ch=1 cmd=1569 opt=0 val=1" }));
}

TEST_F(DirectLens, FailuresAreReported)
{
	for (int cmd : { 1569, 1570, 1568, 1632, 1552, 1536, 1648, 82 })
		sim::ispSetFail(0, cmd, -1);
	int value = 11;
	u32 statistic = 12;
	EXPECT_FALSE(ctrl->zoomIn());
	EXPECT_FALSE(ctrl->zoomOut());
	EXPECT_FALSE(ctrl->setZoomValue(1));
	EXPECT_FALSE(ctrl->setPTZRunState(1));
	EXPECT_FALSE(ctrl->setFocusValue(1));
	EXPECT_FALSE(ctrl->getFocusValue(value));
	EXPECT_FALSE(ctrl->setFocusMode(1));
	EXPECT_FALSE(ctrl->getFocusMode(value));
	EXPECT_FALSE(ctrl->getAFStatistic(statistic));
	EXPECT_FALSE(ctrl->getIrisValue(value));
	EXPECT_EQ(value, 11);
	EXPECT_EQ(statistic, 12u);
}

// Sets of the lens report success and send nothing; reads have nothing to report.
TEST_F(DirectLens, LockDropsLensSetsAndRefusesLensReads)
{
	lockZoomFocus(true);
	sim::ispSetValue(0, 1552, 77);
	sim::ispSetValue(0, 1568, 20480);
	int focus = 5;
	int mode = 6;
	int position = 24576;
	int ratio = -1;
	EXPECT_TRUE(ctrl->focusFar());
	EXPECT_TRUE(ctrl->focusNear());
	EXPECT_TRUE(ctrl->zoomIn());
	EXPECT_TRUE(ctrl->zoomOut());
	EXPECT_TRUE(ctrl->setZoomValue(1));
	EXPECT_TRUE(ctrl->setFocusValue(1));
	EXPECT_TRUE(ctrl->setFocusMode(1));
	EXPECT_FALSE(ctrl->getFocusValue(focus));
	EXPECT_FALSE(ctrl->getFocusMode(mode));
	EXPECT_FALSE(ctrl->getZoomValue(position, ratio));
	EXPECT_EQ(focus, 5);
	EXPECT_EQ(mode, 6);
	EXPECT_EQ(position, 24576);
	EXPECT_EQ(ratio, -1);
	EXPECT_TRUE(calls().empty());

	// The lock spares the iris and the PTZ state.
	EXPECT_TRUE(ctrl->setPTZRunState(1));
	EXPECT_TRUE(ctrl->irisUp());
	EXPECT_EQ(calls().size(), 3u);

	lockZoomFocus(false);
	sim::clearJournal();
	EXPECT_TRUE(ctrl->getFocusValue(focus));
	EXPECT_EQ(focus, 77);
	EXPECT_EQ(calls().size(), 1u);
}

} // namespace
