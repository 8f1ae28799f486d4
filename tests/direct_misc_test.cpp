// Sensor identity and status, version text, mirror, switches, execution status
// and the sensor test command.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_access.h"

namespace {

using Lines = std::vector<std::string>;

class DirectMisc : public DispatchFixture
{
protected:
	std::vector<u32> keys() const override { return { 34, 2384, 2385 }; }
};

TEST_F(DirectMisc, SensorTypeAndStatus)
{
	Access::setModuleId(*ctrl, 7);
	EXPECT_EQ(ctrl->getSensorType(), 7);
	EXPECT_EQ(ctrl->getSensorStatus(), 0);
	// An initialised controller reports 1 even while the switching flag is set; the busy and
	// initializing flags below give 0.
	Access::setFlags(*ctrl, inited_flag | switching_flag);
	EXPECT_EQ(ctrl->getSensorStatus(), 1);
	Access::setFlags(*ctrl, kBusyFlags | initializing_flag);
	EXPECT_EQ(ctrl->getSensorStatus(), 0);
	EXPECT_TRUE(calls().empty());
}

TEST_F(DirectMisc, VersionText)
{
	std::string version = "old";
	sim::ispSetVersion(0, "IA 2.4.1");
	EXPECT_TRUE(ctrl->getCameraVerInf(version));
	EXPECT_EQ(version, "IA 2.4.1");

	// A text that fills the whole buffer has no terminator.
	sim::ispSetVersion(0, std::string(49, 'v'));
	EXPECT_TRUE(ctrl->getCameraVerInf(version));
	EXPECT_EQ(version, std::string(49, 'v'));
	// The text has 54 characters and the buffer holds 50, so "tail" is cut off. The 49 above still
	// left room for a terminator.
	sim::ispSetVersion(0, std::string(50, 'w') + "tail");
	EXPECT_TRUE(ctrl->getCameraVerInf(version));
	EXPECT_EQ(version, std::string(50, 'w'));

	sim::ispSetFail(0, 2496, -1);
	EXPECT_FALSE(ctrl->getCameraVerInf(version));
	// A failed query keeps the text of the previous one.
	EXPECT_EQ(version, std::string(50, 'w'));
}

TEST_F(DirectMisc, ExecStatus)
{
	sim::ispSetExecStatus(0, 1539, 3);
	int status = -1;
	EXPECT_TRUE(ctrl->getCmdExecStatus(1539, status));
	EXPECT_EQ(status, 3);
	// A status query appears with opt=4, apart from the sets (0) and reads (1).
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=1539 opt=4 val=3" }));
	sim::ispSetFail(0, 1539, -1);
	EXPECT_FALSE(ctrl->getCmdExecStatus(1539, status));
}

// The zoom/focus lock drops a lens command's status query: no status was read.
TEST_F(DirectMisc, LockedLensCommandHasNoExecStatus)
{
	SensorZoomFocusParam lock;
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	sim::ispSetExecStatus(0, 1539, 3);
	int status = -1;
	// Command 1539 falls under the lock, so the call fails and the -1 stays; 1632 below does not
	// and is still answered.
	EXPECT_FALSE(ctrl->getCmdExecStatus(1539, status));
	EXPECT_EQ(status, -1);
	EXPECT_TRUE(ctrl->getCmdExecStatus(1632, status)) << "not a lens command";
}

TEST_F(DirectMisc, ExecStatusTraceAtHighDebugLevel)
{
	// The trace text needs a high debug level. Command 1616 is printed in hexadecimal, as 0x650.
	setDebugSwitch(6, false);
	sim::ispSetExecStatus(0, 1616, 5);
	int status = 0;
	testing::internal::CaptureStdout();
	EXPECT_TRUE(ctrl->getCmdExecStatus(1616, status));
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("=================  get exec status cmd(0x650)       value(5)   "
			   "======================\n"),
		  std::string::npos)
		<< out;
}

/// Schemes with a valid time window, so that flush writes them.
class DirectMirror : public DirectMisc
{
protected:
	std::vector<u32> keys() const override { return { 8000, 8001, 8002, 8003, 8004, 2384 }; }
	void SetUp() override
	{
		DirectMisc::SetUp();
		// The 23 gives the scheme a time window that is not empty. With 0 flush refuses to write,
		// which the failed-save test relies on.
		cache(0, 8003, 23);
		makeDeviceDir("/mnt/mtd/code/config_file");
	}
	static constexpr const char *kSchemeFile = "/mnt/mtd/code/config_file/sensor0.cfg";
};

TEST_F(DirectMirror, MirrorGoesThroughTheCacheAndIsSaved)
{
	// The ISP comes first: when it refuses the value, neither the cache nor the scheme file is
	// touched.
	sim::ispSetFail(0, 2384, -1);
	EXPECT_FALSE(ctrl->setMirrorMode(2));
	EXPECT_EQ(cached(0, 2384), 0u);
	EXPECT_FALSE(deviceFileExists(kSchemeFile));

	sim::ispSetFail(0, 2384, 0);
	EXPECT_TRUE(ctrl->setMirrorMode(1));
	EXPECT_EQ(cached(0, 2384), 1u);
	EXPECT_TRUE(deviceFileExists(kSchemeFile));
	int mirror = -1;
	EXPECT_TRUE(ctrl->getMirrorValue(mirror));
	EXPECT_EQ(mirror, 1);
}

TEST_F(DirectMirror, FailedSaveStillReportsTheMirrorSet)
{
	cache(0, 8003, 0); // empty window: flush refuses
	// The result tells whether the mirror was set, not whether it was saved, so it stays true when
	// no file can be written.
	EXPECT_TRUE(ctrl->setMirrorMode(1));
	EXPECT_EQ(cached(0, 2384), 1u);
	EXPECT_FALSE(deviceFileExists(kSchemeFile));
}

TEST_F(DirectMisc, BeawayAndWdrReadOuts)
{
	// Beaway is planted in the cache and WDR in the ISP, since each getter reads from a different
	// place.
	cache(0, 2385, 4);
	sim::ispSetValue(0, 2368, 2);
	int beaway = -1;
	int wdr = -1;
	EXPECT_TRUE(ctrl->getBeaway(beaway));
	EXPECT_TRUE(ctrl->getWDR(wdr));
	EXPECT_EQ(beaway, 4);
	EXPECT_EQ(wdr, 2);
	sim::ispSetFail(0, 2368, -1);
	EXPECT_FALSE(ctrl->getWDR(wdr));
	EXPECT_EQ(wdr, 2);
}

TEST_F(DirectMisc, ShowSwitches)
{
	bool show = false;
	ctrl->setShowWDRFalg(false);
	EXPECT_TRUE(ctrl->getShowWDRFalg(show));
	EXPECT_FALSE(show);
	ctrl->setShowWDRFalg(true);
	EXPECT_TRUE(ctrl->getShowWDRFalg(show));
	EXPECT_TRUE(show);

	// The beaway switch is one for the whole process.
	ISensorController other;
	ctrl->setShowBeawayFalg(false);
	// Starting from true ensures that the false expected below was really written by the call.
	show = true;
	EXPECT_TRUE(other.getShowBeawayFalg(show));
	EXPECT_FALSE(show);
	other.setShowBeawayFalg(true);
	EXPECT_TRUE(ctrl->getShowBeawayFalg(show));
	EXPECT_TRUE(show);
	EXPECT_TRUE(getshowBeawayFalg());
}

TEST_F(DirectMisc, SensorCheckReadsIntoTheText)
{
	sim::ispSetValue(0, 2816, 42);
	// The second number selects the operation: 2 reads, while the 0 and 7 of the next test set.
	// After a read the text is replaced by the fourth slot of the record, here 42.
	std::string text = "(1,2,3)";
	EXPECT_EQ(ctrl->SensorCheck(text), 0);
	EXPECT_EQ(text, "42");
	EXPECT_EQ(calls(), (Lines{ "ia ch=0 cmd=2816 opt=1 rec=1,2,3,42" }));
}

TEST_F(DirectMisc, SensorCheckSetsAndKeepsTheText)
{
	std::string text = "(1,0,3)";
	EXPECT_EQ(ctrl->SensorCheck(text), 0);
	EXPECT_EQ(text, "(1,0,3)");
	// Only the first three numbers are used. The 11 is dropped and the fourth slot is sent as 0.
	text = "(-4,7,9,11)";
	EXPECT_EQ(ctrl->SensorCheck(text), 0);
	EXPECT_EQ(calls(),
		  (Lines{ "ia ch=0 cmd=2816 opt=0 rec=1,0,3,0",
			  "ia ch=0 cmd=2816 opt=0 rec=-4,7,9,0" }));
}

TEST_F(DirectMisc, SensorCheckIgnoresTheLensLockAndReportsTheIaResult)
{
	SensorZoomFocusParam lock;
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	// The lens lock does not stop this command, so the failure code of the ISP itself comes back
	// as the result.
	sim::ispSetFail(0, 2816, -5);
	std::string text = "(1,2,3)";
	EXPECT_EQ(ctrl->SensorCheck(text), -5);
	EXPECT_EQ(text, "0") << "the result slot as zeroed";
	EXPECT_EQ(calls().size(), 1u);
}

TEST_F(DirectMisc, MalformedSensorCheckTextPrintsTheFailureLine)
{
	// The texts cover missing brackets, too few numbers and trailing characters. 4294967298 is
	// 2^32 + 2 and would wrap to 2, a read, if it were cut to 32 bits, so it has to be rejected.
	const char *texts[] = { "",    "1,2,3", "()",	    "(1,2,3",	       "(1,2)3)",
				"(1)", "(1,2)", "(1,2,3)x", "(1,4294967298,3)" };
	for (const char *given : texts) {
		std::string text = given;
		testing::internal::CaptureStdout();
		// A malformed text also returns 0, so the printed line is the only sign of the failure.
		EXPECT_EQ(ctrl->SensorCheck(text), 0) << given;
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ(text, given);
		const std::string tail
			= " getParameters fail p_strIds = " + std::string(given) + " \n";
		// Only the start and the end of the line are compared; what stands between them is left
		// open.
		EXPECT_EQ(out.rfind("ISensorController.cpp", 0), 0u) << out;
		ASSERT_GE(out.size(), tail.size()) << out;
		EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
	}
	EXPECT_TRUE(calls().empty());
}

} // namespace
