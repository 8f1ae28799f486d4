/*
 * Talks to a server over a loopback TCP socket with bytes exactly as the test gives them, and
 * takes HTTP answers apart. The constructor connects, send writes, and readAll or readNow collect
 * the reply, both asking readable before they receive. The descriptor is the only state, with -1
 * for no connection. The free functions work on strings alone.
 */
#include "support/RawConnection.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

} // namespace

RawConnection::RawConnection(int port) : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
{
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (m_socket >= 0
	    && ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
		::close(m_socket);
		m_socket = -1;
	}
}

RawConnection::~RawConnection()
{
	if (m_socket >= 0)
		::close(m_socket);
}

bool RawConnection::send(const std::string &text)
{
	std::size_t sent = 0;
	while (sent < text.size()) {
		// Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
		// and end the test process. A call may also take only part of the text, hence the loop.
		ssize_t n = ::send(m_socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
		if (n <= 0)
			return false;
		sent += static_cast<std::size_t>(n);
	}
	return true;
}

bool RawConnection::readable(std::chrono::milliseconds timeout)
{
	pollfd entry{ m_socket, POLLIN, 0 };
	return ::poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

std::string RawConnection::readAll(std::chrono::milliseconds timeout)
{
	std::string out;
	const auto deadline = Clock::now() + timeout;
	char buffer[4096];
	// The clock is checked first because poll takes a negative timeout as waiting without limit.
	while (Clock::now() < deadline && readable(leftUntil(deadline))) {
		ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
		if (n <= 0)
			break;
		out.append(buffer, static_cast<std::size_t>(n));
	}
	return out;
}

bool RawConnection::readNow(std::string &into)
{
	char buffer[4096];
	while (readable(std::chrono::milliseconds(0))) {
		ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
		if (n <= 0)
			return true;
		into.append(buffer, static_cast<std::size_t>(n));
	}
	return false;
}

int httpStatusOf(const std::string &answer)
{
	if (!answer.starts_with("HTTP/1.") || answer.size() < 12)
		return 0;
	// In "HTTP/1.1 404" the code starts at offset 9, and the length of 12 tested above covers its
	// three digits.
	return std::atoi(answer.c_str() + 9);
}

std::string httpBodyOf(const std::string &answer)
{
	const std::size_t end = answer.find("\r\n\r\n");
	return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string chunkedBody(const std::string &body, std::size_t size)
{
	std::string out;
	char line[32];
	// The size must be above zero or the loop would not advance. "hello" in twos gives
	// "2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n" and then the closing "0\r\n\r\n"; an empty body gives the
	// closing chunk alone.
	for (std::size_t at = 0; at < body.size(); at += size) {
		const std::string part = body.substr(at, size);
		std::snprintf(line, sizeof line, "%zx\r\n", part.size());
		out += line + part + "\r\n";
	}
	return out + "0\r\n\r\n";
}
