// The address the web server listens on, and the Host headers that name it.
#pragma once

#include <string>

struct ListenAddress {
	std::string host; ///< a name or an IP literal, without the brackets of IPv6
	int port = 0;
};

/// Parses "HOST:PORT" or "[IPV6]:PORT" with a port from 0 to 65535.
bool parseListenAddress(const std::string &text, ListenAddress &out);

/// "HOST:PORT", the IPv6 host in brackets.
std::string hostAndPort(const ListenAddress &address);

/// Whether the Host header \a header names \a address: the same host (or, on a
/// loopback address, "localhost"; on a wildcard address, any IP literal) and
/// port. A name that merely resolves to the address does not count, so a page
/// of another site cannot reach the server through DNS rebinding.
bool hostHeaderNames(const std::string &header, const ListenAddress &address);
