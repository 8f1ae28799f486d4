// The HTTP layer on its own: the route table with a policy per route, and the
// event-driven server against slow and idle clients and at its stop.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/RawConnection.h"
#include "tools/sensorctl/HttpRoutes.h"
#include "tools/sensorctl/MicroHttpServer.h"

using ::testing::HasSubstr;

namespace http_layer_test {

using Clock = std::chrono::steady_clock;

// Tests the route table by calling dispatch directly, and the server through raw loopback
// connections. This one value is both the header and body deadline given to the server and the
// earliest moment at which a client may be cut off. The server tests poll with bounded waits,
// since the server works alongside the test. Handlers answer through a reply callback, either at
// once or, for "/held", whenever the test chooses, which is how a request is kept waiting across a
// stop.
constexpr auto kDeadline = std::chrono::milliseconds(300);
/// Far beyond the deadline, for a loaded or emulated machine.
constexpr auto kCutOffBound = std::chrono::seconds(5);

/// Lets a request pass only with the header X-Pass.
class PassHeaderPolicy : public HttpPolicy
{
public:
	// An empty optional lets the request through, and a response is sent in place of the route's
	// own. The name is asked for in lower case although the test adds "X-Pass", so the lookup has
	// to ignore case. A header with an empty value counts as missing.
	std::optional<HttpResponse> refusal(const HttpRequest &request) const override
	{
		if (request.header("x-pass").empty())
			return httpError(403, "no pass");
		return std::nullopt;
	}
};

class OpenPolicy : public HttpPolicy
{
public:
	std::optional<HttpResponse> refusal(const HttpRequest &) const override
	{
		return std::nullopt;
	}
};

// The body is copied into the handler, since the handler is called long after this function has
// returned.
HttpHandler answerWith(std::string body)
{
	return [body](const HttpRequest &, const HttpReply &reply) {
		reply({ 200, "text/plain", body, nullptr });
	};
}

HttpLimits shortLimits()
{
	HttpLimits limits;
	// Leaves room for the 1000 bytes that the slow-body client announces, so that its request
	// meets the deadline and not the size limit.
	limits.maxBody = 1024;
	limits.headerDeadline = kDeadline;
	limits.bodyDeadline = kDeadline;
	limits.idleTimeout = std::chrono::seconds(1);
	return limits;
}

// Every line in more must end with its own CRLF, because the CRLF added here is the blank line
// that ends the headers.
std::string get(const std::string &path, const std::string &more = "")
{
	return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + more + "\r\n";
}

/// A server on a free loopback port with short deadlines, serving "/" and a
/// "/held" route whose answers the test gives.
class ServerUnderTest
{
public:
	ServerUnderTest() : m_server(m_routes, shortLimits())
	{
		// The server was constructed with m_routes while it was still empty. Both routes are added
		// before start, so no request can meet a half-filled table.
		m_routes.add({ "GET", "/", m_open, answerWith("page") });
		m_routes.add({ "GET", "/held", m_open,
			       [this](const HttpRequest &, const HttpReply &reply) {
				       // The handler runs beside the test thread, which reads the same vector
				       // through held().
				       std::lock_guard lock(m_mutex);
				       m_held.push_back(reply);
			       } });
		std::string error;
		// Port 0 makes the system pick a free port, so port() has to ask the server for the real
		// one.
		EXPECT_TRUE(m_server.start({ "127.0.0.1", 0 }, error)) << error;
	}

	int port() const { return m_server.address().port; }
	void stop() { m_server.stop(); }

	/// The replies of the "/held" requests so far.
	std::vector<HttpReply> held()
	{
		std::lock_guard lock(m_mutex);
		// Returns a copy, so a caller can invoke a reply without holding the lock.
		return m_held;
	}

private:
	OpenPolicy m_open;
	// Must stand before m_server, whose initialiser takes it.
	HttpRoutes m_routes;
	MicroHttpServer m_server;
	std::mutex m_mutex;
	std::vector<HttpReply> m_held;
};

} // namespace http_layer_test

using namespace http_layer_test;

TEST(HttpRoutesTest, EachRouteAsksItsOwnPolicyAndWhatNoRouteTakesIsAnswered)
{
	OpenPolicy open;
	PassHeaderPolicy guarded;
	HttpRoutes routes;
	routes.add({ "GET", "/open", open, answerWith("open") });
	routes.add({ "POST", "/guarded", guarded, answerWith("guarded") });
	routes.add({ "GET", "/guarded", open, answerWith("read") });
	// "/guarded" has an open GET and a guarded POST, so a policy belongs to method and path
	// together. HEAD is answered by the GET route, a known path with the wrong method gives 405,
	// and an unknown path gives 404.
	const struct {
		const char *method;
		const char *path;
		bool pass;
		int status;
		const char *body;
	} cases[] = {
		{ "GET", "/open", false, 200, "open" },
		{ "HEAD", "/open", false, 200, "open" },
		{ "POST", "/guarded", false, 403, "no pass" },
		{ "POST", "/guarded", true, 200, "guarded" },
		{ "GET", "/guarded", false, 200, "read" },
		{ "POST", "/open", true, 405, "method not allowed" },
		{ "GET", "/nothing", true, 404, "no such resource" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.method) + " " + c.path + (c.pass ? " with pass" : ""));
		HttpRequest request{ c.method, c.path, {}, {} };
		if (c.pass)
			request.headers.emplace_back("X-Pass", "1");
		std::optional<HttpResponse> answer;
		routes.dispatch(request,
				[&](HttpResponse response) { answer = std::move(response); });
		// The handlers here reply before they return, so the answer must be present as soon as
		// dispatch is done.
		ASSERT_TRUE(answer);
		EXPECT_EQ(answer->status, c.status);
		EXPECT_THAT(answer->body, HasSubstr(c.body));
	}
}

TEST(MicroHttpServerTest, SlowAndIdleClientsAreCutOffAtTheirDeadlineWhileAUserIsServed)
{
	ServerUnderTest server;
	const struct {
		const char *what;
		std::string opening; ///< sent at once
		std::string trickle; ///< then sent again and again
		int status; ///< of what the server answers before it closes; 0 for none
	} cases[] = {
		{ "idle", "", "", 0 },
		{ "slow headers", "GET / HTTP/1.1\r\nHost: test\r\n", "X-Slow: 1\r\n", 0 },
		{ "slow body", "POST / HTTP/1.1\r\nHost: test\r\nContent-Length: 1000\r\n\r\n", "x",
		  0 },
		{ "idle after an answer", get("/"), "", 200 },
	};
	std::vector<std::unique_ptr<RawConnection>> attackers;
	// Taken before the first connection opens, so the measured times are never shorter than the
	// real waits and the lower bound below stays valid.
	const auto begun = Clock::now();
	for (const auto &c : cases) {
		attackers.push_back(std::make_unique<RawConnection>(server.port()));
		ASSERT_TRUE(attackers.back()->connected()) << c.what;
		attackers.back()->send(c.opening);
	}
	// An empty entry means that the connection is still open.
	std::vector<std::optional<Clock::duration>> closedAfter(std::size(cases));
	std::vector<std::string> answers(std::size(cases));
	while (Clock::now() - begun < kCutOffBound) {
		bool allClosed = true;
		for (std::size_t i = 0; i < std::size(cases); ++i) {
			if (closedAfter[i])
				continue;
			// Sent about every 50 ms, well within the 300 ms deadline, so a deadline that
			// restarted with each byte would never cut these clients off. At one byte a round, at
			// most about 100 of the 1000 body bytes go out in 5 s, so the body cannot complete.
			if (!cases[i].trickle.empty())
				attackers[i]->send(cases[i].trickle);
			if (attackers[i]->readNow(answers[i]))
				closedAfter[i] = Clock::now() - begun;
			allClosed = allClosed && closedAfter[i];
		}
		if (allClosed)
			break;
		// A user gets the page while the attackers hold on.
		RawConnection user(server.port());
		// Connection: close makes the server end the connection after the page, so readAll need
		// not wait out its 2 s.
		ASSERT_TRUE(user.send(get("/", "Connection: close\r\n")));
		const std::string page = user.readAll(std::chrono::seconds(2));
		ASSERT_EQ(httpStatusOf(page), 200) << page;
		EXPECT_EQ(httpBodyOf(page), "page");
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	for (std::size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(cases[i].what);
		ASSERT_TRUE(closedAfter[i]) << "still open after " << kCutOffBound.count() << " s";
		EXPECT_GE(*closedAfter[i], kDeadline);
		EXPECT_EQ(httpStatusOf(answers[i]), cases[i].status) << answers[i];
	}
}

TEST(MicroHttpServerTest, AKeptAliveConnectionIsServedAgainBeforeItsDeadline)
{
	ServerUnderTest server;
	RawConnection connection(server.port());
	for (int round = 0; round < 3; ++round) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(connection.send(get("/")));
		std::string answer;
		const auto begun = Clock::now();
		// An answer can arrive in pieces, so reading goes on until the body is complete. readNow
		// returning true would mean that the server had closed the connection.
		while (!answer.ends_with("page") && Clock::now() - begun < kCutOffBound) {
			connection.readable(std::chrono::milliseconds(20));
			ASSERT_FALSE(connection.readNow(answer))
				<< "closed after " << round << " answers";
		}
		EXPECT_EQ(httpStatusOf(answer), 200) << answer;
		// Pauses 150 ms, so the third request goes out at least 300 ms after the first. It is
		// served only if the deadline is not counted from the opening of the connection.
		std::this_thread::sleep_for(kDeadline / 2);
	}
}

TEST(MicroHttpServerTest, StopAnswersWhatWaitsWith503AndALaterReplyIsDropped)
{
	ServerUnderTest server;
	RawConnection connection(server.port());
	ASSERT_TRUE(connection.send(get("/held")));
	const auto begun = Clock::now();
	// Waits until the handler has stored its reply. Stopping earlier could meet a request that has
	// not been dispatched yet.
	while (server.held().empty() && Clock::now() - begun < kCutOffBound)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	ASSERT_EQ(server.held().size(), 1u);
	// Held past the body deadline: a request that is answered has none.
	std::this_thread::sleep_for(2 * kDeadline);
	// After 600 ms, twice the body deadline, nothing may have arrived on the connection.
	EXPECT_FALSE(connection.readable(std::chrono::milliseconds(0)));
	server.stop();
	const std::string answer = connection.readAll(kCutOffBound);
	EXPECT_EQ(httpStatusOf(answer), 503) << answer;
	EXPECT_THAT(httpBodyOf(answer), HasSubstr("shutting down"));
	// The request was already answered with 503, so this call must do no harm even though the
	// server has stopped. No expectation follows: the test passes if the call returns normally.
	server.held().front()({ 200, "text/plain", "late", nullptr });
}
