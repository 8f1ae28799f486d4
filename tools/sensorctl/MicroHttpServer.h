// An HTTP server on GNU libmicrohttpd for a table of routes: a few polling
// threads serve every connection, so a slow or idle client holds no thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "tools/sensorctl/ListenAddress.h"

class HttpRoutes;

/// What one client may take of the server.
struct HttpLimits {
	/// A larger body is refused with 413.
	std::size_t maxBody = 64 * 1024;
	/// A body over maxBody is read on, and thrown away, to this size for the
	/// 413 to reach the client; past it the connection is closed.
	std::size_t maxDiscarded = 1024 * 1024;
	/// From the connection (or the end of the last answer) to the end of the headers.
	std::chrono::milliseconds headerDeadline{ 5000 };
	/// From the end of the headers to the end of the body.
	std::chrono::milliseconds bodyDeadline{ 5000 };
	/// Seconds without traffic after which the library closes a connection
	/// that it is answering (a client that stops reading).
	std::chrono::seconds idleTimeout{ 5 };
	unsigned connections = 1000;
	unsigned connectionsPerAddress = 500;
};

class MicroHttpServer
{
public:
	MicroHttpServer(const HttpRoutes &routes, const HttpLimits &limits);
	~MicroHttpServer();
	MicroHttpServer(const MicroHttpServer &) = delete;
	MicroHttpServer &operator=(const MicroHttpServer &) = delete;

	/// Binds \a address (port 0 picks a free port) and serves from threads of
	/// its own; false with \a error set when that fails.
	bool start(const ListenAddress &address, std::string &error);
	/// The address bound, with the port that was picked.
	const ListenAddress &address() const;
	/// Ends every stream, answers what waits with 503 and stops serving.
	void stop();

private:
	class Impl;
	std::unique_ptr<Impl> m_impl;
};
