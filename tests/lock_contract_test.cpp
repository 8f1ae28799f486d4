// Every public operation that takes the controller's lock waits for it: while a stream
// module's notification, sent with the lock held, is kept waiting, such a call from another
// thread does not return.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeys.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"
#include "support/WithinSeconds.h"

namespace {

/// A stream module whose notifications wait until its gate opens.
class GatedVideo : public VideoStreamModule
{
public:
	int getStreamParamList(std::vector<AVStreamParam> &) override { return 0; }
	int notifySensorParam(int, int, int) override
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		m_bEntered = true;
		m_changed.notify_all();
		m_changed.wait(lock, [this] { return m_bOpen; });
		return 0;
	}

	/// True once a notification waits at the gate, within five seconds.
	bool awaitEntered()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		return m_changed.wait_for(lock, std::chrono::seconds(5),
					  [this] { return m_bEntered; });
	}
	void open()
	{
		const std::lock_guard<std::mutex> lock(m_mutex);
		m_bOpen = true;
		m_changed.notify_all();
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_changed;
	bool m_bEntered = false;
	bool m_bOpen = false;
};

struct LockedCall {
	const char *name;
	std::function<void(ISensorController &)> call;
};

void PrintTo(const LockedCall &c, std::ostream *os)
{
	*os << c.name;
}

const LockedCall kLockedCalls[] = {
	{ "setParameter", [](ISensorController &c) { c.setParameter(KEY_BRIGHTNESS, 61, true); } },
	{ "setParametersText", [](ISensorController &c) { c.setParameters("(34,62)", true); } },
	{ "getParameter",
	  [](ISensorController &c) {
		  int value = 0;
		  c.getParameter(KEY_BRIGHTNESS, value);
	  } },
	{ "getParameters",
	  [](ISensorController &c) {
		  std::string out;
		  c.getParameters("(34,2337)", out);
	  } },
	{ "getAllParameters",
	  [](ISensorController &c) {
		  std::string out;
		  c.getAllParameters(out);
	  } },
	{ "setParamScheme", [](ISensorController &c) { c.setParamScheme(1); } },
	{ "getParamScheme",
	  [](ISensorController &c) {
		  int scheme = 0;
		  c.getParamScheme(scheme);
	  } },
	{ "setParamMode", [](ISensorController &c) { c.setParamMode(0); } },
	{ "getParamMode",
	  [](ISensorController &c) {
		  int mode = 0;
		  c.getParamMode(mode);
	  } },
	{ "flush", [](ISensorController &c) { c.flush(); } },
	{ "restore", [](ISensorController &c) { c.restore(KEY_BRIGHTNESS); } },
	{ "restoreAeMode", [](ISensorController &c) { c.restoreAeMode(); } },
	{ "resetToLastParameters", [](ISensorController &c) { c.resetToLastParameters(); } },
	{ "resetParameters", [](ISensorController &c) { c.resetParameters(); } },
	{ "getUIStyleFile", [](ISensorController &c) { c.getUIStyleFile(); } },
	{ "getUILanguageFile", [](ISensorController &c) { c.getUILanguageFile(0); } },
	{ "getUICommonFile", [](ISensorController &c) { c.getUICommonFile(0); } },
	{ "getMirrorValue",
	  [](ISensorController &c) {
		  int value = 0;
		  c.getMirrorValue(value);
	  } },
	{ "getBeaway",
	  [](ISensorController &c) {
		  int value = 0;
		  c.getBeaway(value);
	  } },
	{ "setMirrorMode", [](ISensorController &c) { c.setMirrorMode(0); } },
	{ "setDNMode", [](ISensorController &c) { c.setDNMode(1); } },
	{ "setIRSwitch", [](ISensorController &c) { c.setIRSwitch(1); } },
	{ "setWhiteSwitch", [](ISensorController &c) { c.setWhiteSwitch(1); } },
	{ "setWhiteMode", [](ISensorController &c) { c.setWhiteMode(1); } },
	{ "setShutterValue", [](ISensorController &c) { c.setShutterValue(0); } },
	{ "shutterUp", [](ISensorController &c) { c.shutterUp(); } },
	{ "shutterDown", [](ISensorController &c) { c.shutterDown(); } },
	{ "setVideoStreamModule",
	  [](ISensorController &c) { c.setVideoStreamModule(&sim::videoStream()); } },
};

class LockContractTest : public ControllerFixture, public testing::WithParamInterface<LockedCall>
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		begin(imageModule());
	}

	/// A set of the mirror whose notification waits at \a gate, holding the lock.
	std::thread holdLockInMirrorNotification(GatedVideo &gate)
	{
		ctrl->setVideoStreamModule(&gate);
		const int mirror = static_cast<int>(cached(0, KEY_MIRROR));
		return std::thread([this, mirror] {
			ctrl->setParameter(KEY_MIRROR, mirror == 0 ? 1 : 0, true);
		});
	}
};

TEST_P(LockContractTest, WaitsWhileANotificationHoldsTheLock)
{
	GatedVideo gate;
	std::thread holder = holdLockInMirrorNotification(gate);
	ASSERT_TRUE(gate.awaitEntered()) << "the mirror notification was not sent";

	std::atomic<bool> returned{ false };
	std::thread other([&] {
		GetParam().call(*ctrl);
		returned = true;
	});
	// It either returns, having taken no lock, or waits for the lock.
	const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!returned && sim::waitingLocks() == 0 && std::chrono::steady_clock::now() < limit)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	EXPECT_FALSE(returned) << GetParam().name << " returned while the lock was held";
	EXPECT_EQ(sim::waitingLocks(), 1u);

	gate.open();
	holder.join();
	other.join();
	EXPECT_TRUE(returned);
	ctrl->setVideoStreamModule(&sim::videoStream());
}

INSTANTIATE_TEST_SUITE_P(Calls, LockContractTest, testing::ValuesIn(kLockedCalls),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(LockContractTest, DirectModeControlsReturnWhileANotificationHoldsTheLock)
{
	GatedVideo gate;
	std::thread holder = holdLockInMirrorNotification(gate);
	ASSERT_TRUE(gate.awaitEntered()) << "the mirror notification was not sent";

	const bool sent = withinSeconds(5, [&] {
		return ctrl->focusFar() && ctrl->focusNear() && ctrl->setFocusMode(0)
			&& ctrl->irisUp() && ctrl->irisDown() && ctrl->setIrisValue(1000);
	});
	EXPECT_TRUE(sent);

	gate.open();
	holder.join();
	ctrl->setVideoStreamModule(&sim::videoStream());
}

} // namespace
