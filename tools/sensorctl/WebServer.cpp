#include "tools/sensorctl/WebServer.h"

#include <chrono>
#include <cstring>
#include <sys/random.h>

#include "tools/sensorctl/EventHub.h"
#include "tools/sensorctl/JsonDepth.h"
#include "tools/sensorctl/JsonText.h"
#include "tools/sensorctl/WebAssets.h"

using Json = nlohmann::ordered_json;

namespace {

constexpr const char *kJson = "application/json";
constexpr const char *kTokenHeader = "X-Sensor-Token";
constexpr const char *kTokenMark = "@SENSOR_TOKEN@";
/// Quiet time after which a stream sends a comment, to find a gone reader.
constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr const char *kBodyShape = R"({"commands": ["set brightness=60", "get brightness"]})";

/// Compares in a time that does not depend on where the texts differ.
bool sameToken(const std::string &given, const std::string &token)
{
	unsigned char difference = given.size() == token.size() ? 0 : 1;
	for (std::size_t i = 0; i < token.size(); ++i)
		difference
			|= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
	return difference == 0;
}

/// Whether \a request says its body is a form.
bool formBody(const HttpRequest &request)
{
	const std::string type = request.header("Content-Type");
	for (const char *form : { "application/x-www-form-urlencoded", "multipart/form-data" })
		if (::strncasecmp(type.c_str(), form, std::strlen(form)) == 0)
			return true;
	return false;
}

HttpResponse formRefused()
{
	return httpError(415,
			 std::string("the body must be JSON, not a form, such as ") + kBodyShape);
}

bool parseCommands(const std::string &body, std::vector<std::string> &commands, std::string &error)
{
	if (nestsDeeperThan(body, kMaxJsonDepth)) {
		error = "the body is nested deeper than " + std::to_string(kMaxJsonDepth)
			+ " levels";
		return false;
	}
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
			error = std::string("every command must be a string, not ")
				+ command.type_name();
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

HttpResponse jsonResponse(int status, const Json &value)
{
	return { status, kJson, jsonText(value), nullptr };
}

/// The event hub seen by one reader, as a server-sent event stream.
class EventStream : public HttpStream
{
public:
	explicit EventStream(std::shared_ptr<EventHub::Reader> reader) : m_reader(std::move(reader))
	{
	}

	std::optional<std::string> next() override
	{
		if (!m_started) {
			m_started = true;
			return sent("retry: 1000\n\n");
		}
		std::optional<std::string> message = m_reader->next(std::chrono::milliseconds(0));
		if (!message)
			return std::nullopt;
		if (!message->empty())
			return sent(std::move(*message));
		if (std::chrono::steady_clock::now() - m_lastSent >= kKeepAlive)
			return sent(": still here\n\n");
		return std::string();
	}

	void setWake(std::function<void()> wake) override { m_reader->setWake(std::move(wake)); }

private:
	std::string sent(std::string text)
	{
		m_lastSent = std::chrono::steady_clock::now();
		return text;
	}

	std::shared_ptr<EventHub::Reader> m_reader;
	bool m_started = false;
	std::chrono::steady_clock::time_point m_lastSent;
};

HttpLimits pageLimits()
{
	HttpLimits limits;
	limits.maxBody = kMaxRequestBody;
	return limits;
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

std::optional<HttpResponse> PagePolicy::refusal(const HttpRequest &request) const
{
	if (!hostHeaderNames(request.header("Host"), m_address))
		return httpError(403,
				 "the Host header does not name this server ("
					 + hostAndPort(m_address) + ")");
	const bool reads = request.method == "GET" || request.method == "HEAD";
	if (!reads && !sameToken(request.header(kTokenHeader), m_token))
		return httpError(403,
				 std::string("a request that changes the device needs the header ")
					 + kTokenHeader + " with the token of the page");
	return std::nullopt;
}

WebServer::WebServer(WebSession &session, EventHub &hub, std::string token)
	: m_session(session), m_hub(hub), m_token(std::move(token)),
	  m_server(m_routes, pageLimits()), m_pagePolicy(m_server.address(), m_token)
{
	route();
}

bool WebServer::start(const ListenAddress &address, std::string &error)
{
	return m_server.start(address, error);
}

void WebServer::stop()
{
	m_server.stop();
}

void WebServer::route()
{
	auto answer = [](auto make) {
		return [make](const HttpRequest &, const HttpReply &reply) { reply(make()); };
	};
	auto pageRoute = [this, answer] { return answer([this] { return page(); }); };
	m_routes.add({ "GET", "/", m_pagePolicy, pageRoute() });
	m_routes.add({ "GET", "/index.html", m_pagePolicy, pageRoute() });
	for (const WebAsset &asset : webAssets()) {
		if (asset.path == "/index.html")
			continue;
		m_routes.add({ "GET", std::string(asset.path), m_pagePolicy, answer([asset] {
				       return HttpResponse{ 200, std::string(asset.contentType),
							    std::string(asset.body), nullptr };
			       }) });
	}
	// A page open across a restart of the server fetches the new token here.
	m_routes.add({ "GET", "/api/token", m_pagePolicy, answer([this] {
			       return jsonResponse(200, Json{ { "token", m_token } });
		       }) });
	m_routes.add({ "GET", "/api/state", m_pagePolicy,
		       answer([this] { return jsonResponse(200, m_session.state()); }) });
	m_routes.add({ "GET", "/api/style", m_pagePolicy, answer([this] {
			       return HttpResponse{ 200, "application/xml; charset=utf-8",
						    m_session.style(), nullptr };
		       }) });
	m_routes.add(
		{ "GET", "/api/events", m_pagePolicy, answer([this] { return streamEvents(); }) });
	m_routes.add({ "POST", "/api/run", m_pagePolicy,
		       [this](const HttpRequest &request, const HttpReply &reply) {
			       runCommands(request, reply);
		       } });
}

HttpResponse WebServer::page() const
{
	const WebAsset *page = findAsset("/index.html");
	std::string html(page->body);
	for (std::size_t at = html.find(kTokenMark); at != std::string::npos;
	     at = html.find(kTokenMark, at))
		html.replace(at, std::strlen(kTokenMark), m_token);
	return { 200, std::string(page->contentType), html, nullptr };
}

void WebServer::runCommands(const HttpRequest &request, const HttpReply &reply)
{
	std::vector<std::string> commands;
	std::string error;
	if (!parseCommands(request.body, commands, error))
		return reply(formBody(request) ? formRefused() : httpError(400, error));
	m_session.run(std::move(commands), [reply](WebSession::Outcome outcome) {
		switch (outcome.kind) {
		case WebSession::Outcome::Kind::closed:
			return reply(httpError(503, "the server is shutting down"));
		case WebSession::Outcome::Kind::failed:
			return reply(httpError(500, outcome.error));
		case WebSession::Outcome::Kind::malformed:
			return reply(jsonResponse(400,
						  Json{ { "error", outcome.error },
							{ "results", outcome.results } }));
		case WebSession::Outcome::Kind::ran:
			break;
		}
		reply(jsonResponse(200, Json{ { "results", outcome.results } }));
	});
}

HttpResponse WebServer::streamEvents()
{
	std::shared_ptr<EventHub::Reader> reader = m_hub.subscribe();
	if (!reader)
		return httpError(503,
				 "too many event streams: at most "
					 + std::to_string(EventHub::kMaxReaders)
					 + " are served at once");
	return { 200, "text/event-stream", {}, std::make_shared<EventStream>(std::move(reader)) };
}
