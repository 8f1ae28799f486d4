// sensorctl serve driven over HTTP: the API, its refusals, the event stream,
// several clients, a client that stops reading, hostile clients, and the end
// on a signal.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/DeviceFixture.h"
#include "support/RawConnection.h"
#include "support/Sanitizers.h"
#include "tools/devices/DeviceImage.h"
#include "tools/sensorctl/EventHub.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// How long 500 sets may take beside a stream that is never read: a few seconds natively;
/// the instrumented and emulated runs share their cores with other suites and builds.
#if defined(SENSOR_EMULATED) || defined(SENSOR_UNDER_ASAN) || defined(SENSOR_UNDER_TSAN)
constexpr auto kHeldUpBound = std::chrono::seconds(100);
#else
constexpr auto kHeldUpBound = std::chrono::seconds(30);
#endif
/// How soon an answer or the end of the session must come: a second, as for a user.
#if defined(SENSOR_EMULATED) || defined(SENSOR_UNDER_ASAN) || defined(SENSOR_UNDER_TSAN)
constexpr auto kPrompt = std::chrono::seconds(3);
#else
constexpr auto kPrompt = std::chrono::seconds(1);
#endif

using Clock = std::chrono::steady_clock;
/// Generous: under qemu a start of the program takes seconds.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kEventTimeout = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(10);

std::vector<std::string> words(const std::string &text)
{
	std::istringstream stream(text);
	std::vector<std::string> out;
	for (std::string word; stream >> word;)
		out.push_back(word);
	return out;
}

/// A body nested \a depth deep: the object, and depth - 1 arrays as its commands.
std::string nestedBody(std::size_t depth)
{
	return R"({"commands":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

/// The events of a stream as they arrive, parsed into (name, data).
class EventLog
{
public:
	void add(const char *data, std::size_t size)
	{
		std::lock_guard lock(m_mutex);
		m_pending.append(data, size);
		for (std::size_t end; (end = m_pending.find("\n\n")) != std::string::npos;) {
			std::string block = m_pending.substr(0, end);
			m_pending.erase(0, end + 2);
			std::string name;
			std::string data;
			std::istringstream lines(block);
			for (std::string line; std::getline(lines, line);) {
				if (line.starts_with("event: "))
					name = line.substr(7);
				else if (line.starts_with("data: "))
					data = line.substr(6);
			}
			if (!name.empty())
				m_events.emplace_back(name, Json::parse(data));
		}
		m_changed.notify_all();
	}

	/// Waits for an event \a name whose data satisfies \a match.
	template <typename Match> bool waitFor(const std::string &name, Match match)
	{
		return waitFor(name, match, kEventTimeout);
	}

	template <typename Match>
	bool waitFor(const std::string &name, Match match, std::chrono::milliseconds timeout)
	{
		std::unique_lock lock(m_mutex);
		return m_changed.wait_for(lock, timeout, [&] {
			for (const auto &[event, data] : m_events)
				if (event == name && match(data))
					return true;
			return false;
		});
	}

	bool hasJournalLine(const std::string &line)
	{
		return waitFor("journal", [&](const Json &data) {
			for (const Json &entry : data["lines"])
				if (entry == line)
					return true;
			return false;
		});
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::string m_pending;
	std::vector<std::pair<std::string, Json>> m_events;
};

} // namespace

/// A thread that follows a server's event stream. One still running when it goes, as
/// when a test fails before its end, stops the server so that the stream ends.
class Follower
{
public:
	Follower(std::atomic<bool> &done, std::function<void()> stopServer,
		 std::function<void()> read)
		: m_done(&done), m_stopServer(std::move(stopServer)), m_thread(std::move(read))
	{
	}
	Follower(Follower &&) = default;
	Follower &operator=(Follower &&) = delete;
	~Follower()
	{
		if (!m_thread.joinable())
			return;
		*m_done = true;
		m_stopServer();
		m_thread.join();
	}

	void join() { m_thread.join(); }

private:
	std::atomic<bool> *m_done;
	std::function<void()> m_stopServer;
	std::thread m_thread;
};

class WebServerTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		device = fs::path(hostDir()) / "camera";
	}

	void TearDown() override
	{
		if (m_pid > 0) {
			::kill(m_pid, SIGKILL);
			::waitpid(m_pid, nullptr, 0);
		}
		DeviceFixture::TearDown();
	}

	/// Starts "sensorctl ... serve" on a fresh device of \a kind and waits for
	/// its address; \a options go before "serve".
	void start(const std::vector<std::string> &options = {}, const std::string &kind = "ipc")
	{
		std::string error;
		ASSERT_TRUE(copyDeviceImage(kind, device.string(), error)) << error;
		startOnDevice(options);
	}

	/// Starts the server on the device as it is; \a serveArgs follow the listen address.
	void startOnDevice(const std::vector<std::string> &options,
			   const std::vector<std::string> &serveArgs = {})
	{
		std::vector<std::string> args{ "--listen", "127.0.0.1:0" };
		args.insert(args.end(), serveArgs.begin(), serveArgs.end());
		m_pid = spawn(options, args);
		ASSERT_GT(m_pid, 0);
		const auto deadline = Clock::now() + kStartTimeout;
		const std::string announce = "sensorctl: serving http://127.0.0.1:";
		for (;;) {
			std::string err = readHostFile(errPath);
			std::size_t at = err.find(announce);
			if (at != std::string::npos && err.find("/\n", at) != std::string::npos) {
				port = std::stoi(err.substr(at + announce.size()));
				break;
			}
			int status = 0;
			ASSERT_EQ(::waitpid(m_pid, &status, WNOHANG), 0)
				<< "sensorctl ended: " << err;
			ASSERT_LT(Clock::now(), deadline) << err;
			std::this_thread::sleep_for(kPoll);
		}
		auto page = client().Get("/");
		ASSERT_TRUE(page);
		const std::string mark = "<meta name=\"sensor-token\" content=\"";
		std::size_t at = page->body.find(mark);
		ASSERT_NE(at, std::string::npos) << page->body;
		token = page->body.substr(at + mark.size(), 32);
	}

	/// Sends \a signal (none for 0) and returns the exit status (-1 when killed by it).
	int stop(int signal = SIGTERM)
	{
		if (signal != 0)
			send(signal);
		int status = 0;
		::waitpid(m_pid, &status, 0);
		m_pid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	/// Sends \a signal to the server without waiting for its end.
	void send(int signal) const { ::kill(m_pid, signal); }

	httplib::Client client() const
	{
		httplib::Client cli("127.0.0.1", port);
		cli.set_read_timeout(60, 0);
		return cli;
	}

	httplib::Result post(const Json &body, const std::string &withToken)
	{
		httplib::Headers headers;
		if (!withToken.empty())
			headers.emplace("X-Sensor-Token", withToken);
		return client().Post("/api/run", headers, body.dump(), "application/json");
	}

	/// Runs \a commands with the page's token; the results.
	Json run(const std::vector<std::string> &commands)
	{
		auto response = post(Json{ { "commands", commands } }, token);
		if (!response)
			return Json();
		EXPECT_EQ(response->status, 200) << response->body;
		return Json::parse(response->body)["results"];
	}

	/// Reads the event stream into \a log on a thread of its own until \a done.
	Follower follow(EventLog &log, std::atomic<bool> &done)
	{
		return Follower(
			done, [this] { send(SIGKILL); },
			[this, &log, &done] {
				httplib::Client cli = client();
				cli.Get("/api/events", [&](const char *data, std::size_t size) {
					log.add(data, size);
					return !done.load();
				});
			});
	}

	/// Runs "serve \a serveArgs", which must end by itself, and checks its exit status.
	void serveExpectingExit(const std::vector<std::string> &serveArgs, int expected,
				const std::vector<std::string> &options = {})
	{
		pid_t pid = spawn(options, serveArgs);
		ASSERT_GT(pid, 0);
		const auto deadline = Clock::now() + kStartTimeout;
		int status = 0;
		while (::waitpid(pid, &status, WNOHANG) == 0) {
			if (Clock::now() > deadline) {
				::kill(pid, SIGKILL);
				::waitpid(pid, &status, 0);
				FAIL() << "still running: " << readHostFile(errPath);
			}
			std::this_thread::sleep_for(kPoll);
		}
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), expected) << readHostFile(errPath);
	}

	/// Starts sensorctl with \a options, then serve with \a serveArgs; its output
	/// goes to files of the test's directory, standard error to errPath.
	pid_t spawn(const std::vector<std::string> &options,
		    const std::vector<std::string> &serveArgs)
	{
		std::vector<std::string> args = words(SENSORCTL_RUNNER);
		args.push_back(SENSORCTL_PATH);
		args.insert(args.end(), { "--device", device.string(), "--fast" });
		args.insert(args.end(), options.begin(), options.end());
		args.push_back("serve");
		args.insert(args.end(), serveArgs.begin(), serveArgs.end());
		const std::string run = std::to_string(++m_runs);
		const fs::path out = fs::path(hostDir()) / ("out" + run);
		errPath = fs::path(hostDir()) / ("err" + run);
		pid_t pid = ::fork();
		if (pid != 0)
			return pid;
		std::freopen(out.c_str(), "w", stdout);
		std::freopen(errPath.c_str(), "w", stderr);
		if (openFiles > 0) {
			const rlimit files{ openFiles, openFiles };
			::setrlimit(RLIMIT_NOFILE, &files);
		}
		std::vector<char *> argv;
		for (const std::string &arg : args)
			argv.push_back(const_cast<char *>(arg.c_str()));
		argv.push_back(nullptr);
		::execvp(argv[0], argv.data());
		::_exit(127);
	}

	/// The head of a POST to /api/run with the page's token; \a framing is the
	/// Content-Length or Transfer-Encoding line.
	std::string runHead(const std::string &framing,
			    const std::string &type = "application/json") const
	{
		return "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
			+ "\r\nX-Sensor-Token: " + token + "\r\nContent-Type: " + type + "\r\n"
			+ framing + "\r\nConnection: close\r\n\r\n";
	}

	/// Sends SIGTERM and returns how long the server took to exit (with status 0).
	Clock::duration terminate(std::chrono::seconds bound)
	{
		const auto begun = Clock::now();
		::kill(m_pid, SIGTERM);
		int status = 0;
		while (::waitpid(m_pid, &status, WNOHANG) == 0) {
			if (Clock::now() - begun > bound) {
				ADD_FAILURE()
					<< "still running " << bound.count() << " s after SIGTERM";
				return Clock::now() - begun;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		m_pid = -1;
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
		return Clock::now() - begun;
	}

	/// An ONVIF users file of one administrator, readable by its owner alone.
	std::string writeOnvifUsers() const
	{
		const std::string users = (fs::path(hostDir()) / "users").string();
		std::ofstream(users) << "admin:Administrator:secret\n";
		EXPECT_EQ(::chmod(users.c_str(), 0600), 0);
		return users;
	}

	/// The ONVIF port that the server started announces; 0 when it says none.
	int announcedOnvifPort() const
	{
		const std::string announce = "onvif device service at http://127.0.0.1:";
		std::string err = readHostFile(errPath);
		for (const auto deadline = Clock::now() + kStartTimeout;
		     err.find(announce) == std::string::npos && Clock::now() < deadline;
		     err = readHostFile(errPath))
			std::this_thread::sleep_for(kPoll);
		const std::size_t at = err.find(announce);
		return at == std::string::npos ? 0 : std::stoi(err.substr(at + announce.size()));
	}

	fs::path device;
	fs::path errPath;
	int port = 0;
	std::string token;
	/// The open-files limit of the servers started; the inherited one when 0.
	rlim_t openFiles = 0;

private:
	pid_t m_pid = -1;
	int m_runs = 0;
};

TEST_F(WebServerTest, ServesThePageAndEndsTheSessionCleanlyOnEachSignal)
{
	for (int signal : { SIGTERM, SIGINT }) {
		SCOPED_TRACE(signal);
		fs::remove_all(device);
		start();
		auto page = client().Get("/");
		ASSERT_TRUE(page);
		EXPECT_EQ(page->status, 200);
		EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html"));
		EXPECT_EQ(token.size(), 32u);
		EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
		// A page open from an earlier run takes the token of this one here.
		auto current = client().Get("/api/token");
		ASSERT_TRUE(current);
		EXPECT_EQ(Json::parse(current->body)["token"], token);
		for (const char *asset : { "/app.js", "/style.css" }) {
			auto file = client().Get(asset);
			ASSERT_TRUE(file);
			EXPECT_EQ(file->status, 200) << asset;
			EXPECT_FALSE(file->body.empty()) << asset;
		}
		// A change in memory, then saved: the next run finds it.
		EXPECT_EQ(run({ "set brightness=61", "flush" })[1]["result"], 0);
		EXPECT_EQ(stop(signal), 0) << readHostFile(errPath);
		startOnDevice({});
		EXPECT_EQ(run({ "get brightness" })[0]["result"]["brightness"], 61);
		EXPECT_EQ(stop(), 0);
	}
	// A request complete just after a stop signal is refused: it did not run.
	startOnDevice({});
	{
		RawConnection late(port);
		ASSERT_TRUE(late.connected());
		const std::string body = R"({"commands":["set brightness=62"]})";
		const std::string request = "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1:"
			+ std::to_string(port) + "\r\nX-Sensor-Token: " + token
			+ "\r\nContent-Type: application/json\r\nContent-Length: "
			+ std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
		ASSERT_TRUE(late.send(request.substr(0, request.size() - 1)));
		send(SIGTERM);
		late.send(request.substr(request.size() - 1));
		const std::string answer = late.readAll(kEventTimeout);
		// 503, or no answer should the server have closed first.
		EXPECT_THAT(httpStatusOf(answer), ::testing::AnyOf(503, 0)) << answer;
	}
	EXPECT_EQ(stop(0), 0);
	// "quit" ends the session too; the commands after it do not run.
	startOnDevice({});
	Json quit = run({ "quit", "set brightness=70" });
	ASSERT_EQ(quit.size(), 1u);
	EXPECT_EQ(quit[0]["result"], "ok");
	EXPECT_EQ(stop(0), 0);
}

TEST_F(WebServerTest, RequestsWaitingBehindAQuitGet503)
{
	auto post = [this](const std::vector<std::string> &commands) {
		return std::async(std::launch::async, [this, commands] {
			httplib::Client cli = client();
			return cli.Post("/api/run", { { "X-Sensor-Token", token } },
					Json{ { "commands", commands } }.dump(),
					"application/json");
		});
	};
	// Whether the jobs come to \a match, seen in the events or in the state, before
	// \a answered has its answer: then the request it is for no longer waits.
	auto reach = [this](EventLog &log, auto match, std::future<httplib::Result> &answered) {
		httplib::Client cli = client();
		for (const auto deadline = Clock::now() + kEventTimeout; Clock::now() < deadline;) {
			if (log.waitFor("jobs", match, std::chrono::milliseconds(1)))
				return true;
			const httplib::Result state = cli.Get("/api/state");
			if (state && state->status == 200
			    && match(Json::parse(state->body)["jobs"]))
				return true;
			if (answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
				return false;
		}
		return false;
	};
	const auto next = [](const char *command) {
		return [command](const Json &jobs) { return jobs["next"] == command; };
	};
	const auto quitAndChangeWait
		= [](const Json &jobs) { return jobs["next"] == "quit" && jobs["waiting"] == 2; };
	// A long request, a quit queued behind it, and a change queued behind the quit.
	// Should the long request end before both wait, the quit runs at once and the
	// session ends: the set-up is tried again on a new one.
	for (int attempt = 0; attempt < 5; ++attempt) {
		start();
		EventLog log;
		std::atomic<bool> done{ false };
		Follower reader = follow(log, done);
		ASSERT_TRUE(log.waitFor("jobs", [](const Json &) { return true; }));
		auto busy = post(std::vector<std::string>(3000, "get brightness"));
		bool bothWait = reach(log, next("get brightness"), busy);
		if (bothWait) {
			auto quit = post({ "quit" });
			bothWait = reach(log, next("quit"), quit);
			auto change = post({ "set brightness=70" });
			bothWait = bothWait && reach(log, quitAndChangeWait, change);
			httplib::Result ran = quit.get();
			ASSERT_TRUE(ran);
			EXPECT_EQ(ran->status, 200);
			httplib::Result refused = change.get();
			if (bothWait) {
				ASSERT_TRUE(refused);
				EXPECT_EQ(refused->status, 503) << refused->body;
			}
		}
		// Queued ahead of the quit, it runs whatever came after.
		httplib::Result ran = busy.get();
		ASSERT_TRUE(ran);
		EXPECT_EQ(ran->status, 200) << ran->body;
		EXPECT_EQ(stop(bothWait ? 0 : SIGTERM), 0);
		done = true;
		reader.join();
		if (bothWait)
			return;
	}
	GTEST_SKIP() << "the long request ended before the quit and the change were queued, "
			"five times";
}

TEST_F(WebServerTest, RunAnswersWithTheResultsOfTheCommandTableAndTheStateAndStyleFollow)
{
	start();
	Json results
		= run({ "set brightness=60", "get brightness", "scheme", "sim mark api", "all" });
	ASSERT_EQ(results.size(), 5u);
	EXPECT_EQ(results[0],
		  Json::parse(R"({"command":"set brightness=60","ok":true,"result":0})"));
	EXPECT_EQ(results[1]["result"], Json::parse(R"({"brightness":60})"));
	EXPECT_EQ(results[2]["result"], 0);
	EXPECT_EQ(results[4]["result"]["34"], 60);
	EXPECT_THAT(readHostFile(device / "sim/journal"),
		    HasSubstr("ia ch=0 cmd=34 opt=0 val=60\n"));
	// A failure is "ok" false with its meaning, and the commands after it still run.
	Json failing = run({ "sim fault write nospace", "flush", "sim fault off", "flush" });
	ASSERT_EQ(failing.size(), 4u);
	EXPECT_EQ(failing[1]["ok"], false);
	EXPECT_EQ(failing[1]["result"], 508);
	EXPECT_EQ(failing[1]["meaning"]["name"], "not_written");
	EXPECT_EQ(failing[3]["result"], 0);

	auto state = client().Get("/api/state");
	ASSERT_TRUE(state);
	Json fields = Json::parse(state->body);
	EXPECT_EQ(fields["status"], 1);
	EXPECT_EQ(fields["type"], 3);
	EXPECT_EQ(fields["version"], "IA 3.2.1 imx327");
	EXPECT_EQ(fields["day_night"], "day");
	EXPECT_EQ(fields["scheme"], 0);
	EXPECT_EQ(fields["schemes"], 4);
	EXPECT_EQ(fields["mode"], 1);
	EXPECT_TRUE(fields["time"].is_string());

	auto style = client().Get("/api/style");
	ASSERT_TRUE(style);
	EXPECT_THAT(style->body, StartsWith("<?xml"));
	EXPECT_THAT(style->body, HasSubstr("label=\"Brightness\""));
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, RunRefusesValuesOutsideTheLiveRangesAndFollowsAChangedIspList)
{
	start();
	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	const struct {
		const char *command;
		const char *error; ///< the start of the refusal; empty when it runs
	} steps[] = {
		{ "sim mark refused", "" },
		{ "set brightness=2147483647", "brightness must be from 0 to 100, not 2147483647" },
		{ "set (34,101) nosave", "brightness must be from 0 to 100, not 101" },
		{ "set scheme_start_hour=99", "scheme_start_hour must be from 0 to 23, not 99" },
		{ "set iris_position=768",
		  "iris_position must be one of the ISP's allowed values 256," },
		{ "set mirror=99", "mirror must be one of 0 (Normal)," },
		{ "sim dynamic 82 default=512 items=256,512", "" },
		{ "set (82,1024)",
		  "iris_position must be one of the ISP's allowed values 256, 512, not "
		  "1024" },
		{ "sim mark allowed", "" },
		{ "set (82,512)", "" },
	};
	// A refused command ends its request, so each goes alone.
	for (const auto &step : steps) {
		SCOPED_TRACE(step.command);
		auto response = post(Json{ { "commands", { step.command } } }, token);
		const bool refused = step.error[0] != '\0';
		Json result = response ? Json::parse(response->body)["results"][0] : Json();
		EXPECT_EQ(response ? response->status : 0, refused ? 400 : 200);
		EXPECT_EQ(result["ok"], !refused) << result;
		EXPECT_THAT(result.value("error", ""), StartsWith(step.error));
	}
	// Nothing refused reached the ISP; the page hears that the iris list changed.
	const std::string journal = readHostFile(device / "sim/journal");
	const std::size_t from = journal.find("mark refused\n");
	const std::size_t to = journal.find("mark allowed\n");
	EXPECT_LT(from, to);
	EXPECT_EQ(journal.substr(from, to - from).find(" opt=0 "), std::string::npos)
		<< journal.substr(from, to - from);
	EXPECT_THAT(journal.substr(to), HasSubstr("ia ch=0 cmd=82 opt=0 val=512\n"));
	EXPECT_TRUE(log.waitFor("controls", [](const Json &) { return true; }));
	done = true;
	run({ "sim mark end" });
	reader.join();
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, RefusesRequestsWithoutTheTokenFromOtherHostsAndOverlongOrMalformedBodies)
{
	start();
	const std::string own = "127.0.0.1:" + std::to_string(port);
	const std::string fine = R"({"commands":["set brightness=77"]})";
	const struct {
		const char *what;
		std::string method;
		std::string path;
		std::string host;
		std::string token;
		std::string body;
		int status;
		const char *error;
	} cases[] = {
		{ "no token", "POST", "/api/run", own, "", fine, 403, "X-Sensor-Token" },
		{ "wrong token", "POST", "/api/run", own, std::string(32, '0'), fine, 403,
		  "X-Sensor-Token" },
		{ "token prefix", "POST", "/api/run", own, token.substr(0, 31), fine, 403,
		  "X-Sensor-Token" },
		{ "other host", "POST", "/api/run", "evil.example:" + std::to_string(port), token,
		  fine, 403, "Host" },
		{ "other host reading", "GET", "/api/state", "evil.example", "", "", 403, "Host" },
		{ "other port", "GET", "/", "127.0.0.1:" + std::to_string(port + 1), "", "", 403,
		  "Host" },
		{ "over 64 KiB", "POST", "/api/run", own, token, std::string(64 * 1024 + 1, ' '),
		  413, "64 KiB" },
		{ "not JSON", "POST", "/api/run", own, token, "{commands", 400, "not JSON" },
		{ "no list", "POST", "/api/run", own, token, R"({"commands":"status"})", 400,
		  "array" },
		{ "not a text", "POST", "/api/run", own, token, R"({"commands":[34]})", 400,
		  "string" },
		{ "unknown command", "POST", "/api/run", own, token,
		  R"({"commands":["status","bogus 1","set brightness=77"]})", 400, "bogus" },
		{ "unknown name", "POST", "/api/run", own, token,
		  R"({"commands":["set brightnes=77"]})", 400, "brightness" },
		{ "no such path", "GET", "/api/nothing", own, "", "", 404, "no such" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		httplib::Request request;
		request.method = c.method;
		request.path = c.path;
		request.headers.emplace("Host", c.host);
		if (!c.token.empty())
			request.headers.emplace("X-Sensor-Token", c.token);
		request.body = c.body;
		if (!c.body.empty())
			request.headers.emplace("Content-Type", "application/json");
		auto response = client().send(request);
		ASSERT_TRUE(response);
		EXPECT_EQ(response->status, c.status);
		Json body = Json::parse(response->body, nullptr, false);
		ASSERT_TRUE(body.is_object()) << response->body;
		EXPECT_THAT(body["error"].get<std::string>(), HasSubstr(c.error));
	}
	// The refused changes never reached the device; "localhost" names a loopback server.
	httplib::Request local;
	local.method = "GET";
	local.path = "/api/state";
	local.headers.emplace("Host", "localhost:" + std::to_string(port));
	auto response = client().send(local);
	ASSERT_TRUE(response);
	EXPECT_EQ(response->status, 200);
	EXPECT_EQ(run({ "get brightness" })[0]["result"]["brightness"], 50);
	EXPECT_EQ(readHostFile(device / "sim/journal").find("cmd=34 opt=0 val=77"),
		  std::string::npos);
	// The malformed list ran up to the bad command and answered what ran.
	auto partial = post(Json::parse(R"({"commands":["sim mark first","bogus"]})"), token);
	ASSERT_TRUE(partial);
	Json ran = Json::parse(partial->body)["results"];
	ASSERT_EQ(ran.size(), 2u);
	EXPECT_EQ(ran[0]["ok"], true);
	EXPECT_EQ(ran[1]["ok"], false);
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, EventsCarrySchemeSwitchesOfTheThreadChangedValuesAndJournalLines)
{
	start();
	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	ASSERT_TRUE(log.waitFor("state", [](const Json &s) { return s["scheme"] == 0; }));
	ASSERT_TRUE(log.waitFor("values", [](const Json &v) { return v["values"]["34"] == 50; }));

	run({ "set brightness=62" });
	EXPECT_TRUE(log.waitFor("values", [](const Json &v) {
		return v["values"] == Json{ { "34", 62 } };
	}));
	EXPECT_TRUE(log.hasJournalLine("ia ch=0 cmd=34 opt=0 val=62"));

	// Scheme 1 holds the factory brightness; the thread switches to it at night.
	run({ "set scheme_mode=2", "sim dn night", "wait 2" });
	EXPECT_TRUE(log.waitFor("state", [](const Json &s) {
		return s["scheme"] == 1 && s["day_night"] == "night";
	}));
	EXPECT_TRUE(log.waitFor("values", [](const Json &v) {
		return v["scheme"] == 1 && v["values"]["34"] == 50;
	}));
	EXPECT_TRUE(log.hasJournalLine("ia ch=0 cmd=34 opt=0 val=50"));
	done = true;
	run({ "sim mark end" });
	reader.join();
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, AStreamEndsAfterTheEventsOfTheRequestThatQuit)
{
	start();
	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	ASSERT_TRUE(log.waitFor("values", [](const Json &v) { return v["values"]["34"] == 50; }));
	EXPECT_EQ(run({ "set brightness=64", "sim mark last", "quit" })[0]["result"], 0);
	// The stream ends with the session, once it has sent what the request changed.
	reader.join();
	EXPECT_TRUE(log.waitFor("values", [](const Json &v) {
		return v["values"] == Json{ { "34", 64 } };
	}));
	EXPECT_TRUE(log.hasJournalLine("mark last"));
	EXPECT_EQ(stop(0), 0);
}

TEST_F(WebServerTest, TwoClientsAtOnceEachGetTheirOwnResultsInOrder)
{
	start();
	auto client = [this](const std::string &name, int base) {
		std::vector<std::string> commands;
		for (int i = 0; i < 20; ++i) {
			commands.push_back("set " + name + "=" + std::to_string(base + i));
			commands.push_back("get " + name);
		}
		Json all = Json::array();
		for (int round = 0; round < 3; ++round)
			for (const Json &result : run(commands))
				all.push_back(result);
		return all;
	};
	auto first = std::async(std::launch::async, client, "brightness", 10);
	auto second = std::async(std::launch::async, client, "saturation", 60);
	for (auto [results, name, base] : { std::tuple{ first.get(), "brightness", 10 },
					    std::tuple{ second.get(), "saturation", 60 } }) {
		SCOPED_TRACE(name);
		ASSERT_EQ(results.size(), 120u);
		for (int i = 0; i < 20; ++i)
			EXPECT_EQ(results[2 * i + 1]["result"][name], base + i);
	}
	Json last = run({ "get brightness saturation" });
	EXPECT_EQ(last[0]["result"], Json::parse(R"({"brightness":29,"saturation":79})"));
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, AClientThatStopsReadingHoldsUpNeitherTheSchemeThreadNorOtherClients)
{
	start();
	// A stream that is never read, with the smallest receive buffer.
	int slow = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(slow, 0);
	int small = 1;
	::setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
	const std::string get = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:"
		+ std::to_string(port) + "\r\n\r\n";
	ASSERT_EQ(::send(slow, get.data(), get.size(), 0), static_cast<ssize_t>(get.size()));

	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	// Each request sends events: far more than a stalled stream may queue
	// or its socket can take.
	const auto begun = Clock::now();
	for (int round = 0; round < 5; ++round) {
		for (int i = 0; i < 100; ++i)
			run({ "set brightness=" + std::to_string(i) });
		run({ "sim mark round " + std::to_string(round) });
	}
	run({ "set scheme_mode=2", "sim dn night", "wait 2" });
	EXPECT_EQ(run({ "scheme" })[0]["result"], 1);
	EXPECT_LT(Clock::now() - begun, kHeldUpBound);
	// The follower may fall behind under load and start over from the snapshot, which
	// holds the journal's tail: the last line is in it either way.
	run({ "sim mark served" });
	EXPECT_TRUE(log.hasJournalLine("mark served"));
	EXPECT_TRUE(log.waitFor("state", [](const Json &s) { return s["scheme"] == 1; }));
	done = true;
	run({ "sim mark end" });
	reader.join();
	::close(slow);
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, EventStreamsBeyondTheLimitAreRefused)
{
	start();
	std::vector<Follower> readers;
	std::vector<std::unique_ptr<EventLog>> logs;
	std::atomic<bool> done{ false };
	for (std::size_t i = 0; i < EventHub::kMaxReaders; ++i) {
		logs.push_back(std::make_unique<EventLog>());
		readers.push_back(follow(*logs.back(), done));
	}
	for (auto &log : logs)
		ASSERT_TRUE(log->waitFor("state", [](const Json &) { return true; }));
	auto refused = client().Get("/api/events");
	ASSERT_TRUE(refused);
	EXPECT_EQ(refused->status, 503);
	// The other requests are still served beside the streams.
	EXPECT_EQ(run({ "status" })[0]["result"], 1);
	done = true;
	run({ "sim mark end" });
	for (Follower &reader : readers)
		reader.join();
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, MalformedListenAddressesExitWithTwoAndATakenPortWithOne)
{
	std::string error;
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	const std::vector<std::string> malformed[] = {
		{ "--listen" },
		{ "--listen", "8080" },
		{ "--listen", "127.0.0.1:65536" },
		{ "--listen", "127.0.0.1:-1" },
		{ "--listen", ":80" },
		{ "--bogus" },
	};
	for (const auto &args : malformed) {
		SCOPED_TRACE(args.back());
		serveExpectingExit(args, 2);
	}
	serveExpectingExit({}, 2, { "-c", "status" });
	EXPECT_THAT(readHostFile(errPath), HasSubstr("not from -c"));
	start({}, "ipc");
	const std::string taken = "127.0.0.1:" + std::to_string(port);
	const fs::path first = device;
	device = fs::path(hostDir()) / "second";
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	serveExpectingExit({ "--listen", taken }, 1);
	EXPECT_THAT(readHostFile(errPath), HasSubstr("cannot listen on " + taken));
	device = first;
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, TheOnvifPortNeedsAUsersFileOfItsOwnerAlone)
{
	std::string error;
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	const std::string users = writeOnvifUsers();
	const std::vector<std::string> malformed[] = {
		{ "--onvif", "127.0.0.1:0" },
		{ "--onvif-users", users },
		{ "--onvif", "8080", "--onvif-users", users },
	};
	for (const auto &args : malformed) {
		SCOPED_TRACE(args.front());
		serveExpectingExit(args, 2);
	}
	ASSERT_EQ(::chmod(users.c_str(), 0644), 0);
	serveExpectingExit({ "--onvif", "127.0.0.1:0", "--onvif-users", users }, 1);
	EXPECT_THAT(readHostFile(errPath), HasSubstr(users + ": group or others may use it"));
	serveExpectingExit({ "--onvif", "127.0.0.1:0", "--onvif-users", users + "-missing" }, 1);
	ASSERT_EQ(::chmod(users.c_str(), 0600), 0);
	start({}, "ipc");
	const std::string taken = "127.0.0.1:" + std::to_string(port);
	const fs::path first = device;
	device = fs::path(hostDir()) / "second";
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	serveExpectingExit({ "--onvif", taken, "--onvif-users", users }, 1);
	EXPECT_THAT(readHostFile(errPath), HasSubstr("cannot listen on " + taken));
	device = first;
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, ConnectionsToBothPortsLeaveTheSessionTheFilesItNeedsToSave)
{
	const std::string users = writeOnvifUsers();
	std::string error;
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	openFiles = 200;
	startOnDevice({}, { "--onvif", "127.0.0.1:0", "--onvif-users", users });
	const int onvifPort = announcedOnvifPort();
	ASSERT_GT(onvifPort, 0);
	// The user's connection, taken first and kept alive; then, on each port,
	// every connection the server takes (each answered and kept), until one is
	// closed or not taken.
	RawConnection user(port);
	const std::string get = "GET /api/token HTTP/1.1\r\nHost: 127.0.0.1:";
	ASSERT_TRUE(user.send(get + std::to_string(port) + "\r\n\r\n"));
	ASSERT_TRUE(user.readable(std::chrono::seconds(20)));
	std::string greeting;
	ASSERT_FALSE(user.readNow(greeting));
	std::vector<std::unique_ptr<RawConnection>> held;
	for (int target : { port, onvifPort }) {
		for (rlim_t i = 0; i < openFiles; ++i) {
			auto connection = std::make_unique<RawConnection>(target);
			ASSERT_TRUE(connection->connected());
			connection->send(get + std::to_string(target) + "\r\n\r\n");
			std::string answer;
			if (!connection->readable(std::chrono::seconds(1))
			    || connection->readNow(answer))
				break;
			held.push_back(std::move(connection));
		}
	}
	const std::string flush = R"({"commands":["set brightness=63","flush"]})";
	ASSERT_TRUE(user.send(runHead("Content-Length: " + std::to_string(flush.size())) + flush));
	const std::string answer = user.readAll(std::chrono::seconds(20));
	ASSERT_EQ(httpStatusOf(answer), 200) << answer;
	Json results = Json::parse(httpBodyOf(answer))["results"];
	EXPECT_EQ(results[1]["result"], 0) << results[1];
	held.clear();
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, ASignalEndsTheSessionWithinASecondWhileBothPortsWaitForBodies)
{
	const std::string users = writeOnvifUsers();
	std::string error;
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	startOnDevice({}, { "--onvif", "127.0.0.1:0", "--onvif-users", users });
	const int onvifPort = announcedOnvifPort();
	ASSERT_GT(onvifPort, 0);
	// On each port a request whose body never comes: "100 Continue" says the
	// server has taken its head.
	RawConnection page(port);
	RawConnection onvif(onvifPort);
	const std::string expect = "Content-Length: 100\r\nExpect: 100-continue";
	ASSERT_TRUE(page.send(runHead(expect)));
	ASSERT_TRUE(onvif.send("POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1:"
			       + std::to_string(onvifPort) + "\r\n" + expect + "\r\n\r\n"));
	for (RawConnection *connection : { &page, &onvif }) {
		std::string answer;
		ASSERT_TRUE(connection->readable(kStartTimeout));
		connection->readNow(answer);
		ASSERT_THAT(answer, StartsWith("HTTP/1.1 100")) << answer;
	}
	EXPECT_LT(terminate(std::chrono::seconds(5)), kPrompt);
}

TEST_F(WebServerTest, DeviceTextsThatAreNotUtf8AreReplacedInTheAnswersAndEvents)
{
	std::string error;
	ASSERT_TRUE(copyDeviceImage("ipc", device.string(), error)) << error;
	std::ofstream(device / "sim/camera.conf", std::ios::app) << "version IA \xff\xfe 3\n";
	startOnDevice({});
	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	EXPECT_TRUE(log.waitFor("state", [](const Json &s) {
		return s["version"] == "IA \xef\xbf\xbd\xef\xbf\xbd 3";
	}));
	auto state = client().Get("/api/state");
	ASSERT_TRUE(state);
	EXPECT_EQ(state->status, 200);
	EXPECT_EQ(Json::parse(state->body)["version"], "IA \xef\xbf\xbd\xef\xbf\xbd 3");
	Json results = run({ "version" });
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0]["ok"], true);
	done = true;
	run({ "sim mark end" });
	reader.join();
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, HostileBodiesAreRefusedBeforeAnythingWalksOrKeepsThem)
{
	start();
	std::string marks = R"({"commands":[)";
	for (int i = 0; i < 9000; ++i)
		marks += std::string(i ? "," : "") + "\"sim mark chunk\"";
	marks += "]}";
	constexpr const char *kJsonType = "application/json";
	const struct {
		const char *what;
		std::string body;
		bool chunks;
		const char *type;
		int status; ///< 0: the connection is closed before the body is in
		const char *error;
	} cases[] = {
		{ "65 deep", nestedBody(65), false, kJsonType, 400, "nested deeper than 64" },
		{ "30,000 deep", nestedBody(30000), false, kJsonType, 400,
		  "nested deeper than 64" },
		{ "30,000 deep, chunked", nestedBody(30000), true, kJsonType, 400,
		  "nested deeper than 64" },
		{ "200,000 deep, chunked", nestedBody(200000), true, kJsonType, 413, "64 KiB" },
		{ "9,000 commands, chunked", marks, true, kJsonType, 413, "64 KiB" },
		{ "32 MiB, chunked", std::string(32 << 20, ' '), true, kJsonType, 0, "" },
		{ "form-encoded", "commands=set+brightness%3D60", false,
		  "application/x-www-form-urlencoded", 415, R"({"commands": [)" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		RawConnection connection(port);
		ASSERT_TRUE(connection.connected());
		const std::string framing = c.chunks
			? "Transfer-Encoding: chunked"
			: "Content-Length: " + std::to_string(c.body.size());
		const bool sentAll
			= connection.send(runHead(framing, c.type)
					  + (c.chunks ? chunkedBody(c.body, 64 * 1024) : c.body));
		const std::string answer = connection.readAll(std::chrono::seconds(20));
		ASSERT_EQ(httpStatusOf(answer), c.status) << answer.substr(0, 300);
		if (c.status == 0) {
			EXPECT_FALSE(sentAll) << "the server read all of the body";
			continue;
		}
		const std::string body = httpBodyOf(answer);
		Json error = Json::parse(body, nullptr, false);
		ASSERT_TRUE(error.is_object()) << body.substr(0, 300);
		const std::string why = error["error"].get<std::string>();
		EXPECT_LT(why.size(), 512u) << "the answer does not repeat the body";
		EXPECT_THAT(why.substr(0, 512), HasSubstr(c.error));
	}
	// A nesting of 64 is taken (and refused as no command text).
	auto fine = post(Json::parse(nestedBody(64)), token);
	ASSERT_TRUE(fine);
	EXPECT_EQ(fine->status, 400);
	EXPECT_THAT(fine->body, HasSubstr("string"));
	EXPECT_EQ(readHostFile(device / "sim/journal").find("mark chunk"), std::string::npos);
	EXPECT_EQ(run({ "status" })[0]["result"], 1) << "the server is still there";
	EXPECT_EQ(stop(), 0);
}

TEST_F(WebServerTest, ALongWaitLetsOtherRequestsRunBetweenItsSlicesAndTheStateSaysSo)
{
	start();
	EventLog log;
	std::atomic<bool> done{ false };
	Follower reader = follow(log, done);
	EXPECT_TRUE(log.waitFor("jobs", [](const Json &j) {
		return j == Json::parse(R"({"running":"","waiting":0,"next":""})");
	}));
	// A day of simulated seconds, 10 ms each with --fast: far longer than the test.
	auto waiting = std::async(std::launch::async, [this] {
		httplib::Client cli = client();
		return cli.Post("/api/run", { { "X-Sensor-Token", token } },
				R"({"commands":["wait 86400"]})", "application/json");
	});
	EXPECT_TRUE(
		log.waitFor("jobs", [](const Json &j) { return j["running"] == "wait 86400"; }));
	httplib::Client user = client();
	user.set_read_timeout(5, 0);
	const auto begun = Clock::now();
	auto set = user.Post(
		"/api/run", { { "X-Sensor-Token", token } },
		R"({"commands":["set brightness=66","set scheme_mode=2","sim dn night"]})",
		"application/json");
	EXPECT_LT(Clock::now() - begun, kPrompt);
	EXPECT_TRUE(set && set->status == 200);
	// The events follow the device during the wait: the scheme thread, released
	// by the wait's next second, takes the night scheme.
	EXPECT_TRUE(log.waitFor("state", [](const Json &s) { return s["scheme"] == 1; }));
	auto state = user.Get("/api/state");
	ASSERT_TRUE(state);
	EXPECT_EQ(Json::parse(state->body)["jobs"]["running"], "wait 86400");
	EXPECT_THAT(readHostFile(device / "sim/journal"), HasSubstr("cmd=34 opt=0 val=66"));
	// SIGTERM ends the session during the wait.
	EXPECT_LT(terminate(std::chrono::seconds(5)), kPrompt);
	done = true;
	reader.join();
	waiting.wait();
}
