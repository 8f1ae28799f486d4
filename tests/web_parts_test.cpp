// The server's parts on their own: the Host rule, the event hub's readers, the
// job queue of the session thread, the work it shows, the bound on nesting and the
// slices of a long wait.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/sim.h"
#include "support/ControllerFixture.h"

#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JobQueue.h"
#include "tools/sensorctl/JournalFeed.h"
#include "tools/sensorctl/JsonDepth.h"
#include "tools/sensorctl/ListenAddress.h"
#include "tools/sensorctl/SimSteps.h"
#include "tools/sensorctl/WaitDeadlines.h"
#include "tools/sensorctl/WorkState.h"

using ::testing::ElementsAre;

namespace {

// With this timeout next() only polls. The read loops below take an empty string as "nothing
// queued" and stop there, while std::nullopt means the stream itself has ended, as after close().
constexpr auto kNoWait = std::chrono::milliseconds(0);

} // namespace

TEST(ListenAddressTest, ParsesHostAndPortAndRefusesTheRest)
{
	// In the refused rows host and port are placeholders: the loop leaves a row once the parser
	// has refused it, so they are not compared.
	const struct {
		const char *text;
		bool ok;
		const char *host;
		int port;
	} cases[] = {
		{ "127.0.0.1:8080", true, "127.0.0.1", 8080 },
		{ "0.0.0.0:0", true, "0.0.0.0", 0 },
		{ "[::1]:65535", true, "::1", 65535 },
		{ "camera.local:80", true, "camera.local", 80 },
		{ "127.0.0.1", false, "", 0 },
		{ ":8080", false, "", 0 },
		{ "127.0.0.1:", false, "", 0 },
		{ "127.0.0.1:65536", false, "", 0 },
		{ "127.0.0.1:-1", false, "", 0 },
		{ "127.0.0.1:80x", false, "", 0 },
		{ "::1:8080", false, "", 0 },
		{ "[::1]8080", false, "", 0 },
		{ "[::1", false, "", 0 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		ListenAddress address;
		ASSERT_EQ(parseListenAddress(c.text, address), c.ok);
		if (!c.ok)
			continue;
		EXPECT_EQ(address.host, c.host);
		EXPECT_EQ(address.port, c.port);
		// The text must survive a round trip. "[::1]:65535" is stored as host "::1" without
		// brackets, so hostAndPort() has to put them back for an IPv6 host.
		EXPECT_EQ(hostAndPort(address), c.text);
	}
}

TEST(ListenAddressTest, OnlyAHostHeaderThatNamesTheListeningAddressIsAccepted)
{
	const struct {
		const char *listening;
		const char *header;
		bool accepted;
	} cases[] = {
		{ "127.0.0.1:8080", "127.0.0.1:8080", true },
		{ "127.0.0.1:8080", "localhost:8080", true },
		{ "127.0.0.1:8080", "LOCALHOST:8080", true },
		{ "127.0.0.1:8080", "127.0.0.1:8081", false },
		{ "127.0.0.1:8080", "127.0.0.1", false },
		{ "127.0.0.1:80", "127.0.0.1", true },
		{ "127.0.0.1:8080", "evil.example:8080", false },
		{ "127.0.0.1:8080", "127.0.0.2:8080", false },
		{ "127.0.0.1:8080", "", false },
		{ "127.0.0.1:8080", "127.0.0.1:8080x", false },
		{ "[::1]:8080", "[::1]:8080", true },
		{ "[::1]:8080", "localhost:8080", true },
		{ "[::1]:8080", "::1:8080", false },
		{ "0.0.0.0:8080", "192.168.1.20:8080", true },
		{ "0.0.0.0:8080", "[fe80::1]:8080", true },
		{ "0.0.0.0:8080", "camera.example:8080", false },
		{ "0.0.0.0:8080", "192.168.1.20:9090", false },
		{ "192.168.1.20:8080", "192.168.1.20:8080", true },
		{ "192.168.1.20:8080", "localhost:8080", false },
		{ "camera.local:8080", "Camera.Local:8080", true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.listening) + " <- " + c.header);
		ListenAddress address;
		ASSERT_TRUE(parseListenAddress(c.listening, address));
		EXPECT_EQ(hostHeaderNames(c.header, address), c.accepted);
	}
}

TEST(EventHubTest, ReadersStartWithTheSnapshotAndThenGetEveryMessageInOrder)
{
	EventHub hub;
	// Published before any reader: only the snapshot keeps them.
	hub.publish("s1", "state", "s1");
	hub.publish("v1", "values", "v1");
	// Same key as s1, so it replaces that snapshot. The reader starts with s2 and then v1,
	// although v1 was published before s2.
	hub.publish("s2", "state", "s2");
	auto reader = hub.subscribe();
	ASSERT_TRUE(reader);
	// Without a key and snapshot text a message goes to the current readers and leaves the
	// snapshot alone.
	hub.publish("m1");
	hub.publish("m2");
	std::vector<std::string> got;
	while (auto message = reader->next(kNoWait)) {
		if (message->empty())
			break;
		got.push_back(*message);
	}
	EXPECT_THAT(got, ElementsAre("s2", "v1", "m1", "m2"));
	EXPECT_EQ(eventMessage("state", "{}"), "event: state\ndata: {}\n\n");
}

TEST(EventHubTest, AReaderThatFallsBehindStartsOverWithoutHoldingUpTheWriterOrOthers)
{
	EventHub hub;
	hub.publish("snapshot", "state", "snapshot");
	auto stalled = hub.subscribe();
	auto reading = hub.subscribe();
	// Four times what a queue may hold, so the reader that is not drained must overflow, while the
	// one drained after each publish must not.
	const std::size_t total = EventHub::kMaxQueued * 4;
	std::size_t seen = 0;
	for (std::size_t i = 0; i < total; ++i) {
		hub.publish("m" + std::to_string(i));
		while (auto message = reading->next(kNoWait)) {
			if (message->empty())
				break;
			++seen;
		}
	}
	// The extra one is the snapshot, which the reader got ahead of the numbered messages.
	EXPECT_EQ(seen, total + 1);
	std::vector<std::string> got;
	while (auto message = stalled->next(kNoWait)) {
		if (message->empty())
			break;
		got.push_back(*message);
	}
	ASSERT_LE(got.size(), EventHub::kMaxQueued);
	// The "lost" event marks the gap. The snapshot must come right after it, so that the reader
	// can rebuild its state before the newer messages.
	auto lost = std::find(got.begin(), got.end(), eventMessage("lost", "{}"));
	ASSERT_NE(lost, got.end());
	EXPECT_EQ(*(lost + 1), "snapshot");
	EXPECT_EQ(got.back(), "m" + std::to_string(total - 1));
}

TEST(EventHubTest, ReadersBeyondTheLimitAndAfterCloseGetNoStreamAndCloseWakesReaders)
{
	EventHub hub;
	std::vector<std::shared_ptr<EventHub::Reader>> readers;
	// The readers are kept in the vector because a place is taken only as long as its reader
	// lives.
	for (std::size_t i = 0; i < EventHub::kMaxReaders; ++i)
		readers.push_back(hub.subscribe());
	EXPECT_EQ(hub.subscribe(), nullptr);
	readers.pop_back();
	EXPECT_NE(hub.subscribe(), nullptr) << "a gone reader frees its place";

	// Nothing has been published, so only close() can end this wait early. The result is the same
	// whether close() comes before or after next() starts to wait; a timeout would give an empty
	// string instead.
	auto waiting = std::async(std::launch::async,
				  [&] { return readers.front()->next(std::chrono::seconds(60)); });
	hub.close();
	EXPECT_EQ(waiting.get(), std::nullopt);
	// One place is free here, since a reader was dropped above and the one made after it was not
	// kept. The null comes from the close, not from the limit.
	EXPECT_EQ(hub.subscribe(), nullptr);

	// A reader still gets what came before the close, and nothing after it.
	EventHub closing;
	auto last = closing.subscribe();
	closing.publish("before the close");
	closing.close();
	closing.publish("after the close");
	EXPECT_EQ(last->next(kNoWait), "before the close");
	EXPECT_EQ(last->next(kNoWait), std::nullopt);
}

class JournalFeedTest : public DeviceFixture
{
};

TEST_F(JournalFeedTest, AStreamThatStartsWhileLinesComeGetsEachLineOnce)
{
	EventHub hub;
	JournalFeed feed(hub);
	std::atomic<bool> written{ false };
	std::thread writer([&] {
		for (int i = 0; i < 2000; ++i) {
			sim::journalMark(std::to_string(i));
			feed.publish();
		}
		written = true;
	});
	// The tail a stream starts with and the lines after it hold no line twice.
	while (!written) {
		std::shared_ptr<EventHub::Reader> reader = hub.subscribe();
		// A multiset keeps repeats, so a line that came both in the starting tail and as a live
		// message shows up as a count of 2. Each mark carries its own number and is not repeated
		// by the writer.
		std::multiset<std::string> lines;
		// A few messages are enough: a repeat would come where the starting tail meets the first
		// live lines.
		for (int i = 0; i < 4; ++i) {
			std::optional<std::string> message = reader->next(kNoWait);
			if (!message || message->empty())
				break;
			// The 6 skips "data: ". The newlines that end the event stay in the text, and the JSON
			// parser ignores them as white space.
			const auto data = nlohmann::json::parse(
				message->substr(message->find("data: ") + 6));
			for (const auto &line : data["lines"])
				lines.insert(line.get<std::string>());
		}
		for (const std::string &line : lines)
			ASSERT_EQ(lines.count(line), 1u) << line;
	}
	writer.join();
}

TEST(JobQueueTest, JobsFromManyThreadsRunOneAtATimeOnTheServingThread)
{
	JobQueue jobs;
	const std::thread::id server = std::this_thread::get_id();
	std::atomic<int> running{ 0 };
	std::atomic<int> overlaps{ 0 };
	std::atomic<int> elsewhere{ 0 };
	std::vector<std::future<bool>> calls;
	for (int i = 0; i < 8; ++i)
		calls.push_back(std::async(std::launch::async, [&] {
			return jobs.call([&] {
				// fetch_add returns the value before the addition, so anything but 0 means that
				// another job is still inside.
				if (running.fetch_add(1) != 0)
					++overlaps;
				if (std::this_thread::get_id() != server)
					++elsewhere;
				running.fetch_sub(1);
			});
		}));
	// serve() holds the test's own thread until the queue is closed, so the closing needs another
	// thread. It waits for all eight calls first, or some jobs could be refused.
	std::thread closer([&] {
		for (auto &call : calls)
			EXPECT_TRUE(call.get());
		jobs.close();
	});
	jobs.serve(std::chrono::milliseconds(1), [] {});
	closer.join();
	EXPECT_EQ(overlaps, 0);
	EXPECT_EQ(elsewhere, 0);
}

TEST(JobQueueTest, AClosedQueueRunsNothingAndAThrowingJobThrowsAtItsCaller)
{
	JobQueue jobs;
	// call() blocks until its job has run, so here the serving has to be done by a second thread.
	std::thread server([&] { jobs.serve(std::chrono::milliseconds(1), [] {}); });
	EXPECT_THROW(jobs.call([] { throw std::runtime_error("refused"); }), std::runtime_error);
	jobs.close();
	server.join();
	bool ran = false;
	EXPECT_FALSE(jobs.call([&] { ran = true; }));
	EXPECT_FALSE(ran);
}

TEST(JobQueueTest, ALongJobLetsTheWaitingJobsRunAndClosingDropsTheRestOnce)
{
	JobQueue jobs;
	std::vector<std::string> order;
	std::vector<std::string> dropped;
	// The name is captured by value because the callbacks run after this helper has returned. The
	// first callback runs the job, the second is told that it was dropped.
	auto job = [&](std::string name) {
		return jobs.post([&order, name] { order.push_back(name); },
				 [&dropped, name] { dropped.push_back(name); });
	};
	ASSERT_TRUE(jobs.post(
		[&] {
			order.push_back("long: first slice");
			job("b");
			job("c");
			// Runs b and c inside the long job, on the same thread, before its last slice.
			jobs.runWaiting();
			// Posted during the slice: runs after the long job.
			job("d");
			order.push_back("long: last slice");
			// d is still waiting at this point, so the close drops it, and serve() returns after
			// the long job.
			jobs.close();
		},
		[] {}));
	jobs.serve(std::chrono::milliseconds(1), [] {});
	EXPECT_THAT(order, ElementsAre("long: first slice", "b", "c", "long: last slice"));
	EXPECT_THAT(dropped, ElementsAre("d"));
	// A refused post returns false without calling the drop callback, so the list still holds d
	// alone.
	EXPECT_FALSE(job("e"));
	EXPECT_THAT(dropped, ElementsAre("d"));
}

TEST(WaitDeadlinesTest, ARequestTheSessionDoesNotTakeInTimeIsAnsweredForItOnce)
{
	WaitDeadlines deadlines(std::chrono::milliseconds(20));
	std::atomic<int> takenAnswers{ 0 };
	// A promise takes one value, so a second answer to the same request would throw.
	std::promise<int> lateStatus;
	std::shared_ptr<WaitingReply> taken
		= deadlines.watch([&](HttpResponse) { ++takenAnswers; });
	std::shared_ptr<WaitingReply> late = deadlines.watch(
		[&](HttpResponse response) { lateStatus.set_value(response.status); });
	ASSERT_TRUE(taken->take());
	EXPECT_FALSE(taken->take()) << "the session takes a request once";
	// The deadlines pass in order: once the later one has, so has the first.
	std::future<int> status = lateStatus.get_future();
	ASSERT_EQ(status.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	EXPECT_EQ(status.get(), 503);
	EXPECT_FALSE(late->take()) << "an answered request is not run";
	EXPECT_EQ(takenAnswers, 0) << "a request the session took is not answered for it";
	// finish() delivers the one answer. The expire() after it must find the request already
	// answered, so the count stays at 1.
	taken->finish(HttpResponse{ 200, "", "", nullptr });
	taken->expire(httpError(503, "closing"));
	EXPECT_EQ(takenAnswers, 1);
}

TEST(WorkStateTest, PublishesTheLongCommandAndTheCommandsThatWait)
{
	EventHub hub;
	WorkState work(hub);
	std::shared_ptr<EventHub::Reader> reader = hub.subscribe();
	// Drains the queue and keeps the newest message, as several changes may each have published
	// one. It is empty when nothing new came.
	auto latest = [&] {
		std::string last;
		while (auto message = reader->next(kNoWait)) {
			if (message->empty())
				break;
			last = *message;
		}
		return last;
	};
	auto shows = [](const char *json) { return eventMessage("jobs", json); };
	EXPECT_EQ(latest(), shows(R"({"running":"","waiting":0,"next":""})"));
	work.setRunning("wait 86400");
	// The number returned stands for the whole request: two commands here and one in the next make
	// 3 waiting, and left(first) takes both of its commands away at once.
	const std::uint64_t first = work.queued({ "set brightness=66", "get brightness" });
	const std::uint64_t second = work.queued({ "sim mark " + std::string(200, 'x') });
	EXPECT_EQ(latest(),
		  shows(R"({"running":"wait 86400","waiting":3,"next":"set brightness=66"})"));
	EXPECT_EQ(work.json()["waiting"], 3);
	work.left(first);
	// "sim mark " and 200 letters make 209 characters, which are cut to the shown length.
	EXPECT_EQ(work.json()["next"].get<std::string>().size(), WorkState::kShownLength);
	work.left(second);
	// Leaving twice must change nothing: the count has to end at 0 and not go below it.
	work.left(second);
	work.setRunning("");
	EXPECT_EQ(latest(), shows(R"({"running":"","waiting":0,"next":""})"));
}

TEST(JsonDepthTest, CountsOnlyTheBracketsOutsideStrings)
{
	// An escaped quote keeps its string open, so the brackets behind it do not count. After an
	// escaped backslash the quote does close the string, and the outer bracket plus two more make
	// 3, over the limit of 2. Closing brackets with nothing open must not wrap the count round to
	// a huge depth.
	const struct {
		std::string text;
		std::size_t limit;
		bool deeper;
	} cases[] = {
		{ "[[1]]", 2, false },
		{ "[[[1]]]", 2, true },
		{ R"({"a":{"b":[]}})", 3, false },
		{ R"({"a":{"b":[{}]}})", 3, true },
		{ R"(["[[[[", "{{{{"])", 1, false },
		{ R"(["\"[[[["])", 1, false },
		{ R"(["\\", [[]]])", 2, true },
		{ "]]]][[", 2, false },
		{ std::string(100000, '[') + std::string(100000, ']'), kMaxJsonDepth, true },
		{ "[]", 0, true },
		{ "", 0, false },
	};
	for (const auto &c : cases) {
		// Cut short because one of the texts is 200,000 characters long.
		SCOPED_TRACE(c.text.substr(0, 40));
		EXPECT_EQ(nestsDeeperThan(c.text, c.limit), c.deeper);
	}
}

class SimWaitTest : public ControllerFixture
{
};

TEST_F(SimWaitTest, AWaitEndedBetweenItsSlicesSaysHowManySecondsPassed)
{
	useImage("ipc");
	start(imageModule());
	EXPECT_EQ(passSimulatedSeconds(3, 1000.0), 3);
	// Two calls per second: the third ends the wait in its second second.
	int calls = 0;
	// Calls 1 and 2 return true and cover the first second. Call 3 returns false, and the second
	// it interrupts is not counted, which leaves 1.
	EXPECT_EQ(passSimulatedSeconds(3, 1000.0, [&calls] { return ++calls < 3; }), 1);
}
