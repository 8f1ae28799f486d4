// The HTTP layer: requests and answers as plain values, and a table of
// routes, each with the policy its requests must pass. Nothing here depends
// on the server library underneath.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpRequest {
	std::string method;
	std::string path;
	std::vector<std::pair<std::string, std::string>> headers;
	std::string body;

	/// The value of the header \a name (in any case); empty when absent.
	std::string header(std::string_view name) const;
};

/// A body sent as it comes, such as an event stream.
class HttpStream
{
public:
	virtual ~HttpStream() = default;
	/// The next text to send: empty when there is none yet, nothing once the
	/// stream ends. Asked again after a wake and at least once a second; once the
	/// server stops, an empty text ends the stream.
	virtual std::optional<std::string> next() = 0;
	/// Has \a wake called, from any thread, when next() may have more.
	virtual void setWake(std::function<void()> wake) = 0;
};

struct HttpResponse {
	int status = 200;
	std::string contentType;
	std::string body;
	std::shared_ptr<HttpStream> stream; ///< sent instead of the body when set
	/// Headers besides the type and the common ones, each sent as given.
	std::vector<std::pair<std::string, std::string>> headers = {};
};

/// An answer {"error": WHY} with \a status.
HttpResponse httpError(int status, const std::string &why);

/// Takes the answer to a request: once, from any thread.
using HttpReply = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(const HttpRequest &, HttpReply)>;

/// What a route asks of a request before its handler sees it.
class HttpPolicy
{
public:
	virtual ~HttpPolicy() = default;
	/// The refusal of \a request; nothing when it may pass.
	virtual std::optional<HttpResponse> refusal(const HttpRequest &request) const = 0;
};

struct HttpRoute {
	std::string method; ///< a GET route also answers HEAD
	std::string path;
	const HttpPolicy &policy;
	HttpHandler handler;
};

class HttpRoutes
{
public:
	void add(HttpRoute route);
	/// Hands \a request to its route's handler once the route's policy lets
	/// it pass; answers 404 for a path without routes, 405 for another method.
	void dispatch(const HttpRequest &request, const HttpReply &reply) const;

private:
	std::vector<HttpRoute> m_routes;
};
