#include "tools/sensorctl/HttpRoutes.h"

#include <strings.h>

#include <nlohmann/json.hpp>

#include "tools/sensorctl/JsonText.h"

std::string HttpRequest::header(std::string_view name) const
{
	for (const auto &[key, value] : headers)
		if (key.size() == name.size()
		    && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
			return value;
	return {};
}

HttpResponse httpError(int status, const std::string &why)
{
	return { status, "application/json", jsonText(nlohmann::ordered_json{ { "error", why } }),
		 nullptr };
}

void HttpRoutes::add(HttpRoute route)
{
	m_routes.push_back(std::move(route));
}

void HttpRoutes::dispatch(const HttpRequest &request, const HttpReply &reply) const
{
	const std::string method = request.method == "HEAD" ? "GET" : request.method;
	bool pathKnown = false;
	for (const HttpRoute &route : m_routes) {
		if (route.path != request.path)
			continue;
		pathKnown = true;
		if (route.method != method)
			continue;
		if (std::optional<HttpResponse> refused = route.policy.refusal(request))
			return reply(std::move(*refused));
		return route.handler(request, reply);
	}
	if (pathKnown)
		return reply(httpError(405, "method not allowed"));
	reply(httpError(404, "no such resource"));
}
