// A TCP client for servers under test that writes and reads bytes as given:
// for requests no HTTP client would send.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class RawConnection
{
public:
	/// Connects to 127.0.0.1:\a port; connected() says whether that worked.
	explicit RawConnection(int port);
	~RawConnection();
	RawConnection(const RawConnection &) = delete;
	RawConnection &operator=(const RawConnection &) = delete;

	bool connected() const { return m_socket >= 0; }

	/// Sends all of \a text; false once the server has closed or reset.
	bool send(const std::string &text);
	/// Whether the server has something to say (or has closed) within \a timeout.
	bool readable(std::chrono::milliseconds timeout);
	/// What the server sent until it closed or \a timeout passed.
	std::string readAll(std::chrono::milliseconds timeout);
	/// Appends to \a into what the server has sent so far, without waiting;
	/// true once the server has closed the connection.
	bool readNow(std::string &into);

private:
	int m_socket;
};

/// The status code of an HTTP answer's first line; 0 when there is none.
int httpStatusOf(const std::string &answer);

/// The body of an HTTP answer: what follows the empty line.
std::string httpBodyOf(const std::string &answer);

/// \a body as chunks of at most \a size bytes, with the last chunk.
std::string chunkedBody(const std::string &body, std::size_t size);
