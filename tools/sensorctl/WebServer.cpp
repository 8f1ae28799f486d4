#include "tools/sensorctl/WebServer.h"

#include <chrono>
#include <cstring>
#include <sys/random.h>
#include <sys/socket.h>

#include <httplib.h>

#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonText.h"
#include "tools/sensorctl/WebAssets.h"

using Json = nlohmann::ordered_json;
using httplib::Request;
using httplib::Response;

namespace {

constexpr const char *kJson = "application/json";
constexpr const char *kTokenHeader = "X-Sensor-Token";
constexpr const char *kTokenMark = "@SENSOR_TOKEN@";
/// Workers of the server: the event streams hold one each while they last.
constexpr std::size_t kWorkers = EventHub::kMaxReaders + 8;
constexpr auto kEventWait = std::chrono::milliseconds(1000);
/// Quiet seconds after which a stream sends a comment, to find a gone reader.
constexpr int kKeepAliveSeconds = 15;
constexpr time_t kKeepAliveTimeout = 1;

void refuse(Response &response, int status, const std::string &why)
{
	response.status = status;
	response.set_content(jsonText(Json{ { "error", why } }), kJson);
}

std::string statusText(int status)
{
	switch (status) {
	case 400:
		return "bad request";
	case 404:
		return "no such resource";
	case 405:
		return "method not allowed";
	case 413:
		return "the request body is over 64 KiB";
	case 414:
		return "the request line is too long";
	default:
		return "HTTP status " + std::to_string(status);
	}
}

/// Compares in a time that does not depend on where the texts differ.
bool sameToken(const std::string &given, const std::string &token)
{
	unsigned char difference = given.size() == token.size() ? 0 : 1;
	for (std::size_t i = 0; i < token.size(); ++i)
		difference
			|= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
	return difference == 0;
}

bool parseCommands(const std::string &body, std::vector<std::string> &commands, std::string &error)
{
	Json request = Json::parse(body, nullptr, false);
	if (request.is_discarded()) {
		error = "the body is not JSON";
		return false;
	}
	if (!request.is_object() || !request.contains("commands")
	    || !request["commands"].is_array()) {
		error = "the body must be an object with an array \"commands\"";
		return false;
	}
	for (const Json &command : request["commands"]) {
		if (!command.is_string()) {
			error = "every command must be a string, not " + command.dump();
			return false;
		}
		commands.push_back(command.get<std::string>());
	}
	return true;
}

const WebAsset *findAsset(const std::string &path)
{
	for (const WebAsset &asset : webAssets())
		if (asset.path == path)
			return &asset;
	return nullptr;
}

} // namespace

std::string randomToken()
{
	unsigned char bytes[16];
	std::size_t got = 0;
	while (got < sizeof bytes) {
		ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
		if (n > 0)
			got += static_cast<std::size_t>(n);
	}
	static const char digits[] = "0123456789abcdef";
	std::string token;
	for (unsigned char byte : bytes) {
		token += digits[byte >> 4];
		token += digits[byte & 0xf];
	}
	return token;
}

WebServer::WebServer(WebSession &session, EventHub &hub, std::string token)
	: m_session(session), m_hub(hub), m_token(std::move(token)),
	  m_server(std::make_unique<httplib::Server>())
{
	route();
}

WebServer::~WebServer() = default;

bool WebServer::bind(const ListenAddress &address, std::string &error)
{
	m_address = address;
	if (address.port == 0) {
		int port = m_server->bind_to_any_port(address.host);
		m_address.port = port > 0 ? port : 0;
	} else if (!m_server->bind_to_port(address.host, address.port)) {
		m_address.port = 0;
	}
	if (m_address.port == 0) {
		error = "cannot listen on " + hostAndPort(address) + ": " + std::strerror(errno);
		return false;
	}
	return true;
}

void WebServer::serve()
{
	m_server->listen_after_bind();
}

void WebServer::stop()
{
	m_server->stop();
}

void WebServer::route()
{
	httplib::Server &server = *m_server;
	server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
	server.set_payload_max_length(kMaxRequestBody);
	// The library's default also sets SO_REUSEPORT, which lets a second server
	// bind the same port and take some of its connections.
	server.set_socket_options([](int socket) {
		int on = 1;
		::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	});
	server.set_keep_alive_timeout(kKeepAliveTimeout);
	server.set_default_headers({
		{ "Cache-Control", "no-store" },
		{ "X-Content-Type-Options", "nosniff" },
		{ "Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'" },
		{ "Referrer-Policy", "no-referrer" },
	});
	server.set_pre_routing_handler([this](const Request &request, Response &response) {
		return admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
						: httplib::Server::HandlerResponse::Handled;
	});
	server.set_error_handler([](const Request &, Response &response) {
		if (response.body.empty())
			refuse(response, response.status, statusText(response.status));
	});
	server.set_exception_handler(
		[](const Request &, Response &response, std::exception_ptr error) {
			std::string why = "internal error";
			try {
				std::rethrow_exception(error);
			} catch (const std::exception &e) {
				why += std::string(": ") + e.what();
			} catch (...) {
			}
			refuse(response, 500, why);
		});
	server.Get("/", [this](const Request &, Response &response) { sendPage(response); });
	server.Get("/index.html",
		   [this](const Request &, Response &response) { sendPage(response); });
	server.Get(R"(/[a-z]+\.(css|js|png))", [](const Request &request, Response &response) {
		const WebAsset *asset = findAsset(request.path);
		if (!asset)
			return refuse(response, 404, statusText(404));
		response.set_content(asset->body.data(), asset->body.size(),
				     std::string(asset->contentType));
	});
	// A page open across a restart of the server fetches the new token here.
	server.Get("/api/token", [this](const Request &, Response &response) {
		response.set_content(jsonText(Json{ { "token", m_token } }), kJson);
	});
	server.Get("/api/state", [this](const Request &, Response &response) {
		response.set_content(jsonText(m_session.state()), kJson);
	});
	server.Get("/api/style", [this](const Request &, Response &response) {
		response.set_content(m_session.style(), "application/xml; charset=utf-8");
	});
	server.Get("/api/events",
		   [this](const Request &, Response &response) { streamEvents(response); });
	server.Post("/api/run", [this](const Request &request, Response &response) {
		runCommands(request, response);
	});
}

bool WebServer::admit(const Request &request, Response &response) const
{
	if (!hostHeaderNames(request.get_header_value("Host"), m_address)) {
		refuse(response, 403,
		       "the Host header does not name this server (" + hostAndPort(m_address)
			       + ")");
		return false;
	}
	const bool reads = request.method == "GET" || request.method == "HEAD";
	if (!reads && !sameToken(request.get_header_value(kTokenHeader), m_token)) {
		refuse(response, 403,
		       std::string("a request that changes the device needs the header ")
			       + kTokenHeader + " with the token of the page");
		return false;
	}
	return true;
}

void WebServer::sendPage(Response &response) const
{
	const WebAsset *page = findAsset("/index.html");
	std::string html(page->body);
	for (std::size_t at = html.find(kTokenMark); at != std::string::npos;
	     at = html.find(kTokenMark, at))
		html.replace(at, std::strlen(kTokenMark), m_token);
	response.set_content(html, std::string(page->contentType));
}

void WebServer::runCommands(const Request &request, Response &response)
{
	std::vector<std::string> commands;
	std::string error;
	if (!parseCommands(request.body, commands, error))
		return refuse(response, 400, error);
	WebSession::Outcome outcome = m_session.run(commands);
	switch (outcome.kind) {
	case WebSession::Outcome::Kind::closed:
		return refuse(response, 503, "the server is shutting down");
	case WebSession::Outcome::Kind::malformed:
		response.status = 400;
		response.set_content(jsonText(Json{ { "error", outcome.error },
						    { "results", outcome.results } }),
				     kJson);
		return;
	case WebSession::Outcome::Kind::ran:
		break;
	}
	response.set_content(jsonText(Json{ { "results", outcome.results } }), kJson);
}

void WebServer::streamEvents(Response &response)
{
	std::shared_ptr<EventHub::Reader> reader = m_hub.subscribe();
	if (!reader)
		return refuse(response, 503, "too many event streams");
	response.set_chunked_content_provider(
		"text/event-stream",
		[reader, quiet = 0](std::size_t offset, httplib::DataSink &sink) mutable {
			if (offset == 0) {
				const std::string retry = "retry: 1000\n\n";
				return sink.write(retry.data(), retry.size());
			}
			std::optional<std::string> message = reader->next(kEventWait);
			if (!message) {
				sink.done();
				return true;
			}
			if (message->empty()) {
				if (++quiet < kKeepAliveSeconds)
					return true;
				*message = ": still here\n\n";
			}
			quiet = 0;
			return sink.write(message->data(), message->size());
		});
}
