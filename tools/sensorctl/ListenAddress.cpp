/*
 * Turns a listen address from text into its parts and back, and decides whether a request's Host
 * header names the server. Parsing and the header check share one splitter, which accepts text
 * without a port; the parser then insists on a port, while the header check falls back to 80. The
 * check compares text only and looks up no name.
 */
#include "tools/sensorctl/ListenAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

#include "tools/control/Numbers.h"

namespace {

constexpr int kMaxPort = 65535;
constexpr int kHttpPort = 80;

/// Splits "HOST:PORT" or "[HOST]:PORT"; \a port is empty when the text has none.
bool splitHostPort(const std::string &text, std::string &host, std::string &port)
{
	if (text.starts_with("[")) {
		std::size_t close = text.find(']');
		if (close == std::string::npos)
			return false;
		host = text.substr(1, close - 1);
		const std::string rest = text.substr(close + 1);
		port = rest.empty() ? "" : rest.substr(1);
		return rest.empty() || (rest[0] == ':' && !port.empty());
	}
	std::size_t colon = text.rfind(':');
	if (colon == std::string::npos) {
		host = text;
		port.clear();
		return true;
	}
	host = text.substr(0, colon);
	port = text.substr(colon + 1);
	// An IPv6 literal needs its brackets: "::1" splits at the last colon into host ":" and port
	// "1", and the colon left in the host refuses it.
	return host.find(':') == std::string::npos && !port.empty();
}

std::string lowered(std::string text)
{
	// The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
	// for which it is undefined.
	std::transform(text.begin(), text.end(), text.begin(),
		       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return text;
}

bool isIpLiteral(const std::string &host)
{
	unsigned char address[16];
	return ::inet_pton(AF_INET, host.c_str(), address) == 1
		|| ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

bool isWildcard(const std::string &host)
{
	return host == "0.0.0.0" || host == "::";
}

bool isLoopback(const std::string &host)
{
	return host == "localhost" || host == "::1" || host.starts_with("127.");
}

} // namespace

bool parseListenAddress(const std::string &text, ListenAddress &out)
{
	std::string host;
	std::string port;
	int number = 0;
	if (!splitHostPort(text, host, port) || host.empty() || port.empty()
	    || !parseInt(port, 0, kMaxPort, number))
		return false;
	out = { host, number };
	return true;
}

std::string hostAndPort(const ListenAddress &address)
{
	const bool v6 = address.host.find(':') != std::string::npos;
	return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

bool hostHeaderNames(const std::string &header, const ListenAddress &address)
{
	std::string host;
	std::string port;
	// A header without a port keeps this default, so a bare "localhost" matches only a server on
	// port 80.
	int number = kHttpPort;
	if (!splitHostPort(header, host, port) || host.empty()
	    || (!port.empty() && !parseInt(port, 1, kMaxPort, number)))
		return false;
	if (number != address.port)
		return false;
	host = lowered(host);
	const std::string listening = lowered(address.host);
	if (host == listening)
		return true;
	if (host == "localhost" && (isLoopback(listening) || isWildcard(listening)))
		return true;
	return isWildcard(listening) && isIpLiteral(host);
}
