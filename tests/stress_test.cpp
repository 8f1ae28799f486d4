// Several host threads call random public operations while the scheme thread
// follows a day/night state that flips every simulated second and a factory
// reset runs now and then. Bounded by wall time, watched for deadlocks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keyval/SensorKeys.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 4;
/// Wall time the workers run; iterations follow from it, not a count.
constexpr auto kRunTime = std::chrono::milliseconds(1500);
/// A run that has not ended by then is taken for a deadlock.
constexpr auto kWatchdog = std::chrono::seconds(90);
constexpr auto kResetEvery = std::chrono::milliseconds(250);

constexpr int kDayNightMode = 2;

/// Plain keys (generic handler, IA command = key, range 0..100) that the
/// workers set only with save on and that neither a direct control nor the
/// day/night sharing touches: for them every operation keeps "last value sent
/// to the ISP == value the current scheme records".
constexpr int kCheckedKeys[] = { 34, 2337, 2353, 2321, 2306, 2312 };
/// Keys set without save (sent, not recorded), left out of the check.
constexpr int kUnsavedKeys[] = { 113, 130 };

/// The workers' operations, by their case in randomOperation.
constexpr const char *kOperationNames[] = {
	"setParameter",
	"setParameter",
	"setParameters(text)",
	"setParameter nosave",
	"getParameter",
	"getParameters",
	"getAllParameters",
	"setParamScheme",
	"setParamMode",
	"scheme mode day/night",
	"flush",
	"getUIStyleFile",
	"getSensorParamRange",
	"restore",
	"restoreAeMode",
	"resetToLastParameters",
	"focus and zoom",
	"iris",
	"shutter",
	"infrared and white light",
	"status read-outs",
	"setDNMode",
};
/// The journal text of a set of \a key, before its value.
std::string setOf(int key)
{
	return " cmd=" + std::to_string(key) + " opt=0 val=";
}

/// Journal lines and operations a failed check shows.
constexpr size_t kShownLines = 24;

class stress : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		ASSERT_NO_FATAL_FAILURE(useImage("ipc"));
		start(imageModule());
		ASSERT_EQ(ctrl->setParameter(KEY_SCHEME_MODE, kDayNightMode, true), 0);
		ASSERT_TRUE(Access::dayNightMode(*ctrl));
		m_nSchemeSum = Access::schemeSum(*ctrl);
		ASSERT_GE(m_nSchemeSum, 2u);
		sim::clearJournal();
	}

	/// One random public operation of worker \a worker, remembered first.
	void randomOperation(int worker, std::mt19937 &rng)
	{
		ISensorController &c = *ctrl;
		auto pick = [&](int n) { return int(rng() % unsigned(n)); };
		const int key = kCheckedKeys[pick(int(std::size(kCheckedKeys)))];
		const int value = pick(101);
		int out = 0;
		std::string text;
		const int operation = pick(int(std::size(kOperationNames)));
		remember("worker " + std::to_string(worker) + ": " + kOperationNames[operation]
			 + " key " + std::to_string(key) + " value " + std::to_string(value));
		switch (operation) {
		case 0:
		case 1:
			c.setParameter(key, value, true);
			break;
		case 2:
			c.setParameters("(" + std::to_string(key) + "," + std::to_string(value)
						+ ")",
					true);
			break;
		case 3:
			c.setParameter(kUnsavedKeys[pick(2)], value, false);
			break;
		case 4:
			c.getParameter(key, out);
			break;
		case 5:
			c.getParameters("(34,2337,144,8000)", text);
			break;
		case 6:
			c.getAllParameters(text);
			break;
		case 7:
			// User schemes only: sets while the factory set is current are
			// sent but not recorded, which the final check cannot follow.
			c.setParamScheme(pick(int(m_nSchemeSum)));
			c.getParamScheme(out);
			break;
		case 8:
			c.setParamMode(pick(2));
			c.getParamMode(out);
			break;
		case 9:
			c.setParameter(KEY_SCHEME_MODE, kDayNightMode, true);
			break;
		case 10:
			c.flush();
			break;
		case 11:
			text = c.getUIStyleFile();
			break;
		case 12: {
			int defaultValue = 0;
			c.getSensorParamRange(pick(2) ? 49 : 82, defaultValue, text);
			break;
		}
		case 13:
			c.restore(key);
			break;
		case 14:
			c.restoreAeMode();
			break;
		case 15:
			c.resetToLastParameters();
			break;
		case 16:
			pick(2) ? c.focusFar() : c.focusNear();
			pick(2) ? c.zoomIn() : c.zoomOut();
			c.getZoomValue(out, out);
			break;
		case 17:
			pick(2) ? c.irisUp() : c.irisDown();
			c.getIrisValue(out);
			break;
		case 18:
			pick(2) ? c.shutterUp() : c.shutterDown();
			c.getShutterValue(out);
			break;
		case 19:
			c.setIRSwitch(pick(2));
			c.setWhiteSwitch(pick(2));
			c.getIRSwitch(out);
			break;
		case 20:
			c.getSensorStatus();
			c.getCameraVerInf(text);
			c.getWDR(out);
			c.getMirrorValue(out);
			break;
		default:
			c.setDNMode(pick(3));
			c.getDNState(out);
			break;
		}
	}

	void worker(int worker, Clock::time_point end)
	{
		std::mt19937 rng(1234u + unsigned(worker));
		while (Clock::now() < end) {
			randomOperation(worker, rng);
			m_nOperations.fetch_add(1);
		}
		m_nWorkersDone.fetch_add(1);
	}

	/// Flips day and night every simulated second, lets the scheme thread
	/// pass, and resets to factory now and then, until every worker is done.
	void driver(Clock::time_point end)
	{
		auto nextReset = Clock::now() + kResetEvery;
		for (long tick = 0; m_nWorkersDone.load() < kWorkers; ++tick) {
			remember(tick % 2 != 0 ? "driver: night, one second"
					       : "driver: day, one second");
			sim::ispSetNight(-1, tick % 2 != 0);
			sim::advance(1000);
			m_nTicks.fetch_add(1);
			std::this_thread::sleep_for(std::chrono::microseconds(200));
			if (Clock::now() < end && Clock::now() >= nextReset) {
				remember("driver: resetParameters");
				ctrl->resetParameters();
				m_nResets.fetch_add(1);
				nextReset = Clock::now() + kResetEvery;
			}
		}
	}

	/// Runs the workers and the driver; aborts when they do not end in time.
	void runBounded()
	{
		const auto end = Clock::now() + kRunTime;
		auto run = std::async(std::launch::async, [this, end] {
			std::vector<std::thread> threads;
			for (int w = 0; w < kWorkers; ++w)
				threads.emplace_back([this, w, end] { worker(w, end); });
			threads.emplace_back([this, end] { driver(end); });
			for (std::thread &t : threads)
				t.join();
		});
		if (run.wait_for(kRunTime + kWatchdog) != std::future_status::ready) {
			std::fprintf(
				stderr,
				"stress: the run did not end within %lld s of its bound: deadlock "
				"(operations %lu, ticks %lu, resets %lu)\n",
				static_cast<long long>(kWatchdog.count()), m_nOperations.load(),
				m_nTicks.load(), m_nResets.load());
			std::abort();
		}
		run.get();
	}

	/// The last value the journal shows sent for \a key; -1 when none.
	static long lastSent(int key)
	{
		const std::string set = setOf(key);
		const std::vector<std::string> lines = sim::journal();
		for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
			const size_t at = line->find(set);
			if (at != std::string::npos)
				return std::stol(line->substr(at + set.size()));
		}
		return -1;
	}

	/// The last journal lines that set \a key, numbered by their place in the journal.
	static std::string journalOf(int key)
	{
		const std::vector<std::string> lines = sim::journal();
		std::vector<std::string> sets;
		for (size_t i = 0; i < lines.size(); ++i)
			if (lines[i].find(setOf(key)) != std::string::npos)
				sets.push_back(std::to_string(i) + ": " + lines[i]);
		const size_t first = sets.size() > kShownLines ? sets.size() - kShownLines : 0;
		std::string text;
		for (size_t i = first; i < sets.size(); ++i)
			text += "  " + sets[i] + "\n";
		return text;
	}

	void remember(std::string what)
	{
		const std::lock_guard<std::mutex> lock(m_operationsMutex);
		m_lastOperations.push_back(std::to_string(++m_nRemembered) + " " + std::move(what));
		if (m_lastOperations.size() > kShownLines)
			m_lastOperations.pop_front();
	}

	std::string lastOperations()
	{
		const std::lock_guard<std::mutex> lock(m_operationsMutex);
		std::string text;
		for (const std::string &operation : m_lastOperations)
			text += "  " + operation + "\n";
		return text;
	}

	u32 m_nSchemeSum = 0;
	std::atomic<int> m_nWorkersDone{ 0 };
	std::atomic<unsigned long> m_nOperations{ 0 };
	std::atomic<unsigned long> m_nTicks{ 0 };
	std::atomic<unsigned long> m_nResets{ 0 };
	std::mutex m_operationsMutex;
	std::deque<std::string> m_lastOperations;
	unsigned long m_nRemembered = 0;
};

TEST_F(stress, RandomOperationsBesideDayNightSwitchesAndResets)
{
	const uint64_t waitsBefore = sim::waitCount();
	runBounded();
	std::printf("stress: %lu operations, %lu simulated seconds, %lu resets, %llu waits\n",
		    m_nOperations.load(), m_nTicks.load(), m_nResets.load(),
		    static_cast<unsigned long long>(sim::waitCount() - waitsBefore));
	EXPECT_GT(m_nOperations.load(), 0u);
	EXPECT_GT(m_nTicks.load(), 1u);

	// The driver's last second may have woken the scheme thread without its pass having run
	// yet: a wait counts as blocked until its thread takes the clock again. One more second,
	// and the thread's next wait, leave no pass to come that could switch under the check.
	remember("check: one more second, the scheme thread parks");
	runThreadPass();
	ASSERT_EQ(sim::blockedWaits(), 1u) << "the scheme thread is not parked";

	const u32 n = Access::keyValSum(*ctrl);
	for (u32 s = 0; s < m_nSchemeSum; ++s)
		EXPECT_EQ(readDeviceFile(schemePath(int(s))).size(), 8 * n) << "scheme " << s;

	int current = -1;
	ASSERT_TRUE(ctrl->getParamScheme(current));
	ASSERT_GE(current, 0);
	ASSERT_LT(u32(current), m_nSchemeSum);
	const std::vector<KeyVal> cache = Access::scheme(*ctrl, u32(current));
	for (int key : kCheckedKeys) {
		const long recorded = valueOf(cache, u32(key));
		if (recorded == -1)
			continue;
		EXPECT_EQ(lastSent(key), recorded)
			<< "key " << key << ", scheme " << current << "\nits last sets:\n"
			<< journalOf(key) << "the last operations:\n"
			<< lastOperations();
	}
}

/// Two controllers of one process, channel 1 and channel 2 on one device: host
/// threads drive both while each channel in turn runs a factory reset.
class channels : public ControllerFixture
{
protected:
	static constexpr int kChannels = 2;
	/// Each channel sets values of its own range: channel c uses kRange * (c - 1) on.
	static constexpr int kRange = 50;

	void SetUp() override
	{
		ControllerFixture::SetUp();
		ASSERT_NO_FATAL_FAILURE(useImage("ipc"));
		m_controllers[0] = &start(imageModule(), 1);
		m_second = std::make_unique<ISensorController>();
		m_second->setChannelID(2);
		m_second->setVideoStreamModule(&sim::videoStream());
		ASSERT_TRUE(m_second->init(imageModule()));
		m_controllers[1] = m_second.get();
		for (int c = 0; c < kChannels; ++c) {
			ISensorController &ctl = *m_controllers[c];
			m_factory[c] = Access::scheme(ctl, Access::schemeSum(ctl));
		}
		sim::clearJournal();
	}

	void TearDown() override
	{
		if (m_second)
			m_second->uinit();
		m_second.reset();
		ControllerFixture::TearDown();
	}

	void worker(int channel, unsigned seed, Clock::time_point end)
	{
		ISensorController &c = *m_controllers[channel - 1];
		std::mt19937 rng(seed);
		auto pick = [&](int n) { return int(rng() % unsigned(n)); };
		const u32 schemes = Access::schemeSum(c);
		while (Clock::now() < end) {
			const int key = kCheckedKeys[pick(int(std::size(kCheckedKeys)))];
			const int value = kRange * (channel - 1) + pick(kRange);
			int out = 0;
			std::string text;
			switch (pick(7)) {
			case 0:
			case 1:
				c.setParameters("(" + std::to_string(key) + ","
							+ std::to_string(value) + ")",
						true);
				break;
			case 2:
				c.setParamScheme(pick(int(schemes)));
				break;
			case 3:
				c.flush();
				break;
			case 4:
				text = c.getUIStyleFile();
				c.getSensorParamRange(49, out, text);
				break;
			case 5:
				c.getAllParameters(text);
				c.getParameter(key, out);
				break;
			default:
				c.resetToLastParameters();
				break;
			}
		}
		m_nWorkersDone.fetch_add(1);
	}

	/// Lets the scheme threads pass and resets the channels in turn until the workers end.
	void driver(int workers, Clock::time_point end)
	{
		auto nextReset = Clock::now() + kResetEvery;
		for (int turn = 0; m_nWorkersDone.load() < workers;) {
			sim::advance(1000);
			std::this_thread::sleep_for(std::chrono::microseconds(200));
			if (Clock::now() < end && Clock::now() >= nextReset) {
				m_controllers[turn++ % kChannels]->resetParameters();
				nextReset = Clock::now() + kResetEvery;
			}
		}
	}

	/// True when \a value of \a key is channel \a channel's own: its range or its factory
	/// value.
	bool ownValue(int channel, u32 key, long value) const
	{
		const long low = kRange * (channel - 1);
		return (value >= low && value < low + kRange)
			|| value == valueOf(m_factory[channel - 1], key);
	}

	ISensorController *m_controllers[kChannels] = {};
	std::unique_ptr<ISensorController> m_second;
	std::vector<KeyVal> m_factory[kChannels];
	std::atomic<int> m_nWorkersDone{ 0 };
};

TEST_F(channels, KeepTheirValuesApartWhileTheOtherChannelResets)
{
	constexpr int kWorkersPerChannel = 2;
	const auto end = Clock::now() + kRunTime;
	auto run = std::async(std::launch::async, [this, end] {
		std::vector<std::thread> threads;
		for (int c = 1; c <= kChannels; ++c)
			for (int w = 0; w < kWorkersPerChannel; ++w)
				threads.emplace_back([this, c, w, end] {
					worker(c, 77u * unsigned(c) + unsigned(w), end);
				});
		threads.emplace_back([this, end] { driver(kChannels * kWorkersPerChannel, end); });
		for (std::thread &t : threads)
			t.join();
	});
	ASSERT_EQ(run.wait_for(kRunTime + kWatchdog), std::future_status::ready) << "deadlock";
	run.get();

	// Every value sent to an IA channel is that channel's own.
	for (const std::string &line : sim::journal())
		for (int key : kCheckedKeys) {
			const std::string set = setOf(key);
			const size_t at = line.find(set);
			if (at == std::string::npos || line.rfind("ia ch=", 0) != 0)
				continue;
			const int channel = std::stoi(line.substr(6)) + 1;
			EXPECT_TRUE(ownValue(channel, u32(key),
					     std::stol(line.substr(at + set.size()))))
				<< line;
		}
	// And every value a channel's scheme files hold.
	for (int c = 1; c <= kChannels; ++c)
		for (u32 s = 0; s < Access::schemeSum(*m_controllers[c - 1]); ++s)
			for (const KeyVal &record : readSchemeFile(schemePath(int(s), c == 2)))
				for (int key : kCheckedKeys)
					if (record.key == u32(key)) {
						EXPECT_TRUE(ownValue(c, record.key, record.value))
							<< "channel " << c << " scheme " << s
							<< " key " << key << " value "
							<< record.value;
					}
}

} // namespace
