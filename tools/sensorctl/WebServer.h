// The HTTP side of "serve": the page, the API and its refusals.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sensorctl/ListenAddress.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class EventHub;

/// What the server asks of the session it serves.
class WebSession
{
public:
	/// How a list of commands went.
	struct Outcome {
		enum class Kind { ran, malformed, closed } kind = Kind::ran;
		nlohmann::ordered_json results = nlohmann::ordered_json::array();
		std::string error; ///< why the last result's command was malformed
	};

	virtual ~WebSession() = default;
	/// Runs \a commands in order, one request at a time; a malformed command
	/// ends the list.
	virtual Outcome run(const std::vector<std::string> &commands) = 0;
	virtual nlohmann::ordered_json state() = 0;
	virtual std::string style() = 0;
};

/// The largest request body taken; a larger one is refused with 413.
constexpr std::size_t kMaxRequestBody = 64 * 1024;

class WebServer
{
public:
	WebServer(WebSession &session, EventHub &hub, std::string token);
	~WebServer();
	WebServer(const WebServer &) = delete;
	WebServer &operator=(const WebServer &) = delete;

	/// Binds and listens on \a address (port 0 picks a free port); false with
	/// \a error set when that fails.
	bool bind(const ListenAddress &address, std::string &error);
	/// The address bound, with the port that was picked.
	const ListenAddress &address() const { return m_address; }

	/// Serves requests until stop(); from any thread.
	void serve();
	void stop();

private:
	void route();
	bool admit(const httplib::Request &request, httplib::Response &response) const;
	void sendPage(httplib::Response &response) const;
	void runCommands(const httplib::Request &request, httplib::Response &response);
	void streamEvents(httplib::Response &response);

	WebSession &m_session;
	EventHub &m_hub;
	const std::string m_token;
	ListenAddress m_address;
	std::unique_ptr<httplib::Server> m_server;
};

/// A random token of 32 hexadecimal digits.
std::string randomToken();
