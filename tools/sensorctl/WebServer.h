// The HTTP side of "serve": the page's routes, the API and its refusals.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sensorctl/HttpRoutes.h"
#include "tools/sensorctl/ListenAddress.h"
#include "tools/sensorctl/MicroHttpServer.h"

class EventHub;

/// What the server asks of the session it serves.
class WebSession
{
public:
	/// How a list of commands went.
	struct Outcome {
		enum class Kind { ran, malformed, failed, closed } kind = Kind::ran;
		nlohmann::ordered_json results = nlohmann::ordered_json::array();
		std::string error; ///< why the last result's command was malformed, or what failed
	};

	virtual ~WebSession() = default;
	/// Runs \a commands in order, one request at a time, and hands the
	/// outcome to \a done (from any thread); a malformed command ends the list.
	virtual void run(std::vector<std::string> commands, std::function<void(Outcome)> done) = 0;
	virtual nlohmann::ordered_json state() = 0;
	virtual std::string style() = 0;
};

/// The largest request body taken; a larger one is refused with 413.
constexpr std::size_t kMaxRequestBody = 64 * 1024;

/// The page's rule: a Host header that names the server, and the page's
/// token on every request that is not a read.
class PagePolicy : public HttpPolicy
{
public:
	PagePolicy(const ListenAddress &address, const std::string &token)
		: m_address(address), m_token(token)
	{
	}
	std::optional<HttpResponse> refusal(const HttpRequest &request) const override;

private:
	const ListenAddress &m_address;
	const std::string &m_token;
};

class WebServer
{
public:
	WebServer(WebSession &session, EventHub &hub, std::string token);
	WebServer(const WebServer &) = delete;
	WebServer &operator=(const WebServer &) = delete;

	/// Binds and serves \a address (port 0 picks a free port) from threads of
	/// the server; false with \a error set when that fails.
	bool start(const ListenAddress &address, std::string &error);
	/// The address bound, with the port that was picked.
	const ListenAddress &address() const { return m_server.address(); }
	/// Ends the streams, answers what waits and stops serving.
	void stop();

private:
	void route();
	HttpResponse page() const;
	void runCommands(const HttpRequest &request, const HttpReply &reply);
	HttpResponse streamEvents();

	WebSession &m_session;
	EventHub &m_hub;
	const std::string m_token;
	HttpRoutes m_routes;
	MicroHttpServer m_server;
	/// Reads the address that the server binds before its threads start.
	PagePolicy m_pagePolicy;
};

/// A random token of 32 hexadecimal digits.
std::string randomToken();
