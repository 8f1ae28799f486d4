// Direct controls and UI ranges on an initialised controller of a sample device.
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/BeawaySwitch.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "support/WithinSeconds.h"

namespace {

class DirectDevice : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
	}
};

TEST_F(DirectDevice, StatusAndTypeFollowTheLifecycle)
{
	ISensorController &c = makeController();
	EXPECT_EQ(c.getSensorStatus(), 0);
	ASSERT_TRUE(c.init(imageModule()));
	EXPECT_EQ(c.getSensorStatus(), 1);
	EXPECT_EQ(c.getSensorType(), imageModule().getModuleId());
	std::string version;
	EXPECT_TRUE(c.getCameraVerInf(version));
	EXPECT_EQ(version, "IA 3.2.1 imx327");
	c.uinit();
	EXPECT_EQ(c.getSensorStatus(), 0);
}

/// A stream module that, in each notification, has another thread ask the
/// controller for its sensor type and waits for the answer.
class AskingStream : public sim::SimVideoStream
{
public:
	explicit AskingStream(ISensorController &ctrl) : m_ctrl(ctrl) { }

	int notifySensorParam(int channel, int code, int value) override
	{
		// Kept beyond the call: a blocked reader finishes once the lock is free.
		m_answers.push_back(
			std::async(std::launch::async, [this] { return m_ctrl.getSensorType(); }));
		if (m_answers.back().wait_for(std::chrono::seconds(5)) != std::future_status::ready)
			++m_nBlocked;
		return SimVideoStream::notifySensorParam(channel, code, value);
	}

	int blocked() const { return m_nBlocked; }
	std::vector<std::future<int>> &answers() { return m_answers; }

private:
	ISensorController &m_ctrl;
	std::vector<std::future<int>> m_answers;
	int m_nBlocked = 0;
};

TEST_F(DirectDevice, SensorTypeIsAnsweredFromInsideANotification)
{
	ISensorController &c = start(imageModule());
	AskingStream stream(c);
	c.setVideoStreamModule(&stream);
	EXPECT_EQ(c.setParameter(2384, 1, true), 0); // the mirror handler notifies
	ASSERT_FALSE(stream.answers().empty());
	EXPECT_EQ(stream.blocked(), 0);
	for (std::future<int> &answer : stream.answers())
		EXPECT_EQ(answer.get(), imageModule().getModuleId());
	c.setVideoStreamModule(&sim::videoStream());
}

/// A stream module that, in each notification, reads the mirror, the beaway and the
/// sensor type back from the controller on the notifying thread.
class ReadingStream : public sim::SimVideoStream
{
public:
	struct Reading {
		int code;
		int mirror;
		int beaway;
		int type;
		bool operator==(const Reading &) const = default;
	};

	explicit ReadingStream(ISensorController &ctrl) : m_ctrl(ctrl) { }

	int notifySensorParam(int channel, int code, int value) override
	{
		Reading r{ code, -1, -1, m_ctrl.getSensorType() };
		EXPECT_TRUE(m_ctrl.getMirrorValue(r.mirror));
		EXPECT_TRUE(m_ctrl.getBeaway(r.beaway));
		m_readings.push_back(r);
		return SimVideoStream::notifySensorParam(channel, code, value);
	}

	const std::vector<Reading> &readings() const { return m_readings; }

private:
	ISensorController &m_ctrl;
	std::vector<Reading> m_readings;
};

void PrintTo(const ReadingStream::Reading &r, std::ostream *os)
{
	*os << "{code " << r.code << " mirror " << r.mirror << " beaway " << r.beaway << " type "
	    << r.type << "}";
}

TEST_F(DirectDevice, MirrorAndBeawayAreAnsweredFromInsideTheirNotifications)
{
	ISensorController &c = start(imageModule());
	const bool showBeaway = getshowBeawayFalg();
	c.setShowBeawayFalg(true);
	ASSERT_EQ(c.setParameter(2384, 1, true), 0);
	int beaway = -1;
	ASSERT_TRUE(c.getBeaway(beaway));
	ASSERT_NE(beaway, 1);
	const int type = imageModule().getModuleId();

	ReadingStream stream(c);
	c.setVideoStreamModule(&stream);
	// A deadlocked set would never return.
	EXPECT_EQ(withinSeconds(30, [&c] { return c.setParameter(2385, 1, true); }), 0);
	EXPECT_EQ(withinSeconds(30, [&c] { return c.setParameter(2384, 2, true); }), 0);
	c.setVideoStreamModule(&sim::videoStream());
	c.setShowBeawayFalg(showBeaway);

	// Inside a notification the key being applied still reads as recorded before.
	using Reading = ReadingStream::Reading;
	EXPECT_EQ(stream.readings(),
		  (std::vector<Reading>{ { 2384, 1, beaway, type },
					 { 2385, 1, beaway, type },
					 { 2384, 1, 1, type } }));
	int mirror = -1;
	EXPECT_TRUE(c.getMirrorValue(mirror));
	EXPECT_TRUE(c.getBeaway(beaway));
	EXPECT_EQ(mirror, 2);
	EXPECT_EQ(beaway, 1);
}

TEST_F(DirectDevice, ShutterStepsOverTheDeviceRange)
{
	ISensorController &c = start(imageModule());
	ASSERT_TRUE(c.setShutterValue(7));
	int index = -1;
	ASSERT_TRUE(c.getShutterValue(index));
	EXPECT_EQ(index, 7);
	EXPECT_TRUE(c.shutterUp());
	EXPECT_EQ(sim::ispValue(0, 49), 8);
	EXPECT_TRUE(c.shutterDown());
	EXPECT_TRUE(c.shutterDown());
	EXPECT_EQ(sim::ispValue(0, 49), 6);
	EXPECT_FALSE(c.setShutterValue(23));
}

TEST_F(DirectDevice, RangesAndStyleOfTheDevice)
{
	ISensorController &c = start(imageModule());
	int def = -1;
	std::string range;
	ASSERT_TRUE(c.getSensorParamRange(82, def, range));
	EXPECT_EQ(def, 1024);
	EXPECT_EQ(range, "256 512 1024 2048 4096 8192 16384 25600");
	EXPECT_FALSE(c.getSensorParamRange(2368, def, range)) << "listed but not published";
	EXPECT_FALSE(c.getUIStyleFile().empty());
	EXPECT_EQ(c.getUILanguageFile(0), "");
	EXPECT_EQ(c.getUICommonFile(0), "");
}

} // namespace
