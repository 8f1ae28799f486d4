/*
 * Serves HttpRoutes over libmicrohttpd, whose polling threads call back into Impl. A request
 * passes through onRequest() for its headers, its body and its end; answer() then dispatches it
 * and, if no answer is there yet, suspends the connection until deliver() resumes it, after which
 * queue() sends the answer. Streams are pulled by readStream(), which suspends a quiet connection
 * until wakeStream() resumes it. A housekeeping thread shuts down connections past their deadline
 * and asks the streams again. m_mutex guards the connections, the lists and the request count,
 * while each pending reply and stream has a mutex of its own.
 */
#include "tools/sensorctl/MicroHttpServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <microhttpd.h>

#include "tools/sensorctl/HttpRoutes.h"

namespace {

using Clock = std::chrono::steady_clock;

/// Threads that poll the connections.
constexpr unsigned kPollingThreads = 4;
/// File descriptors kept for the rest of the program.
constexpr rlim_t kReservedDescriptors = 64;
/// How often the deadlines are looked at, and the quiet streams asked again.
constexpr auto kHousekeeping = std::chrono::milliseconds(200);
constexpr auto kStreamAsk = std::chrono::seconds(1);
/// How long a stop waits for the answers it gave to be sent.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
constexpr std::size_t kStreamBlock = 16 * 1024;

/// Connections of every server of the program: they share its open files.
std::atomic<unsigned> g_connections{ 0 };

const std::pair<const char *, const char *> kCommonHeaders[] = {
	{ "Cache-Control", "no-store" },
	{ "X-Content-Type-Options", "nosniff" },
	{ "Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'" },
	{ "Referrer-Policy", "no-referrer" },
};

/// One TCP connection: its socket and the time by which its request must be in.
struct Connection {
	int socket;
	std::optional<Clock::time_point> deadline;
};

/// An answer that a handler gives later, while the connection is suspended.
struct PendingReply {
	std::mutex mutex;
	MHD_Connection *connection = nullptr;
	std::optional<HttpResponse> response;
	bool suspended = false;
};

/// An answer whose body comes from an HttpStream.
struct StreamState {
	std::shared_ptr<HttpStream> stream;
	MHD_Connection *connection = nullptr;
	const std::atomic<bool> *stopping = nullptr;
	std::mutex mutex;
	bool suspended = false;
	// Records a wake that comes between next() finding nothing and the suspension; without it that
	// wake would be lost and the stream would sleep until the next one.
	bool woken = false;
	bool freed = false;
	std::string text; ///< what next() gave and is not sent yet
	std::size_t sent = 0;
};

/// One request while it comes in and is answered.
struct Request {
	HttpRequest request;
	std::optional<HttpResponse> refusal; ///< answered when the body is in
	std::size_t discarded = 0; ///< bytes of the body thrown away
	std::shared_ptr<PendingReply> pending;
};

void wakeStream(StreamState &state)
{
	std::lock_guard lock(state.mutex);
	state.woken = true;
	if (state.suspended && !state.freed) {
		state.suspended = false;
		MHD_resume_connection(state.connection);
	}
}

/// Hands \a response to \a pending unless it has one, and resumes its connection.
void deliver(PendingReply &pending, HttpResponse response)
{
	std::lock_guard lock(pending.mutex);
	// A response moved out by answer() still counts as set, so a handler that replies after the
	// 503 of a stop changes nothing.
	if (pending.response)
		return;
	pending.response = std::move(response);
	if (pending.suspended) {
		pending.suspended = false;
		MHD_resume_connection(pending.connection);
	}
}

/// Adds \a entry to \a list, dropping the entries that are gone.
template <typename T>
void remember(std::vector<std::weak_ptr<T>> &list, const std::shared_ptr<T> &entry)
{
	// Without this the list would grow with every request or stream served.
	std::erase_if(list, [](const std::weak_ptr<T> &weak) { return weak.expired(); });
	list.push_back(entry);
}

/// The entries of \a list that are not gone.
template <typename T>
std::vector<std::shared_ptr<T>> alive(const std::vector<std::weak_ptr<T>> &list)
{
	std::vector<std::shared_ptr<T>> out;
	for (const std::weak_ptr<T> &weak : list)
		if (std::shared_ptr<T> entry = weak.lock())
			out.push_back(std::move(entry));
	return out;
}

// Gives the library the next bytes of the stream. A text longer than \a max goes out over several
// calls: 40 bytes with a max of 16 leave as 16, 16 and 8. The text and the sent count need no
// lock, since only this function touches them.
ssize_t readStream(void *cls, uint64_t, char *buffer, size_t max)
{
	StreamState &state = **static_cast<std::shared_ptr<StreamState> *>(cls);
	if (state.sent == state.text.size()) {
		{
			std::lock_guard lock(state.mutex);
			// Cleared before next() is asked: a wake during that call then stays set, and the
			// connection is not suspended over it.
			state.woken = false;
		}
		// A stop ends the stream once it has sent what it holds.
		std::optional<std::string> next = state.stream->next();
		if (!next)
			return MHD_CONTENT_READER_END_OF_STREAM;
		if (next->empty()) {
			std::lock_guard lock(state.mutex);
			if (state.stopping->load())
				return MHD_CONTENT_READER_END_OF_STREAM;
			if (!state.woken) {
				// Flag and suspension change under one lock, so a wake either comes before and
				// sets woken, or comes after and resumes the connection.
				state.suspended = true;
				MHD_suspend_connection(state.connection);
			}
			return 0;
		}
		state.text = std::move(*next);
		state.sent = 0;
	}
	const std::size_t size = std::min(max, state.text.size() - state.sent);
	std::memcpy(buffer, state.text.data() + state.sent, size);
	state.sent += size;
	return static_cast<ssize_t>(size);
}

void freeStream(void *cls)
{
	auto *state = static_cast<std::shared_ptr<StreamState> *>(cls);
	{
		std::lock_guard lock((*state)->mutex);
		(*state)->freed = true;
	}
	// Done outside the lock, since this may drop the last reference and with it the mutex.
	delete state;
}

MHD_Result collectHeader(void *cls, MHD_ValueKind, const char *key, const char *value)
{
	static_cast<HttpRequest *>(cls)->headers.emplace_back(key, value ? value : "");
	return MHD_YES;
}

// The declared length of the body; nothing when the header is absent, holds other characters
// ("12x") or overflows. receive() counts the real bytes in any case.
std::optional<unsigned long long> contentLength(const HttpRequest &request)
{
	const std::string text = request.header("Content-Length");
	unsigned long long length = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
	if (text.empty() || error != std::errc() || end != text.data() + text.size())
		return std::nullopt;
	return length;
}

/// A listening socket on \a address with SO_REUSEADDR only (SO_REUSEPORT would
/// let a second server take some of the connections); -1 with errno set.
int listenOn(const ListenAddress &address)
{
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
	addrinfo *found = nullptr;
	const std::string port = std::to_string(address.port);
	if (::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) {
		errno = EADDRNOTAVAIL;
		return -1;
	}
	int fd = -1;
	for (addrinfo *at = found; at && fd < 0; at = at->ai_next) {
		fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
		if (fd < 0)
			continue;
		int on = 1;
		::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
		if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
			// close() may change errno, which is to tell why bind() or listen() failed.
			const int error = errno;
			::close(fd);
			fd = -1;
			errno = error;
		}
	}
	::freeaddrinfo(found);
	return fd;
}

// The port the socket really has, which the system chose when port 0 was asked for; 0 on failure.
// getnameinfo() reads it from IPv4 and IPv6 addresses alike.
int boundPort(int fd)
{
	sockaddr_storage bound{};
	socklen_t size = sizeof bound;
	if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &size) != 0)
		return 0;
	char service[NI_MAXSERV];
	if (::getnameinfo(reinterpret_cast<sockaddr *>(&bound), size, nullptr, 0, service,
			  sizeof service, NI_NUMERICSERV)
	    != 0)
		return 0;
	return std::atoi(service);
}

/// The connection limit, within what the process may open.
unsigned connectionLimit(unsigned wanted)
{
	rlimit files{};
	if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
		return wanted;
	// With a limit of 1024 files and 2000 connections wanted the result is 960. At 128 files or
	// fewer it is half of them, 100 giving 50, so that the reserve does not eat up a small limit.
	if (files.rlim_cur <= 2 * kReservedDescriptors)
		return static_cast<unsigned>(files.rlim_cur / 2);
	return static_cast<unsigned>(
		std::min<rlim_t>(wanted, files.rlim_cur - kReservedDescriptors));
}

} // namespace

class MicroHttpServer::Impl
{
public:
	Impl(const HttpRoutes &routes, const HttpLimits &limits)
		: m_routes(routes), m_limits(limits)
	{
	}

	bool start(const ListenAddress &address, std::string &error);
	void stop();

	ListenAddress m_address;

private:
	static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url,
				    const char *method, const char *version, const char *upload,
				    size_t *uploadSize, void **context);
	static void onCompleted(void *cls, MHD_Connection *connection, void **context,
				MHD_RequestTerminationCode code);
	static void onConnection(void *cls, MHD_Connection *connection, void **context,
				 MHD_ConnectionNotificationCode code);

	MHD_Result receive(Request &request, const char *upload, size_t &uploadSize);
	HttpResponse tooLarge() const;
	MHD_Result answer(MHD_Connection *connection, Request &request);
	MHD_Result queue(MHD_Connection *connection, HttpResponse response);
	void setDeadline(MHD_Connection *connection, std::optional<Clock::duration> after);
	void keepHouse();
	void expireDeadlines();
	void askStreams();
	void answerWaitingWith503();

	// Held by reference: the routes must outlive the server.
	const HttpRoutes &m_routes;
	const HttpLimits m_limits;
	MHD_Daemon *m_daemon = nullptr;
	std::atomic<bool> m_stopping{ false };

	std::mutex m_mutex;
	std::condition_variable m_stopped;
	bool m_housekeeperEnds = false;
	std::size_t m_requests = 0; ///< requests that came in and are not completed
	std::unordered_set<Connection *> m_connections;
	std::vector<std::weak_ptr<StreamState>> m_streams;
	std::vector<std::weak_ptr<PendingReply>> m_pending;
	std::thread m_housekeeper;
};

bool MicroHttpServer::Impl::start(const ListenAddress &address, std::string &error)
{
	m_address = address;
	const int fd = listenOn(address);
	if (fd < 0) {
		error = "cannot listen on " + hostAndPort(address) + ": " + std::strerror(errno);
		return false;
	}
	m_address.port = boundPort(fd);
	const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
	// The options are a variadic list of tags with their values, which the library reads by fixed
	// types, hence the cast; MHD_OPTION_END closes it. The callbacks may run on several polling
	// threads at once.
	m_daemon = MHD_start_daemon(
		flags, 0, nullptr, nullptr, &Impl::onRequest, this, MHD_OPTION_LISTEN_SOCKET, fd,
		MHD_OPTION_THREAD_POOL_SIZE, kPollingThreads, MHD_OPTION_CONNECTION_TIMEOUT,
		static_cast<unsigned>(m_limits.idleTimeout.count()), MHD_OPTION_CONNECTION_LIMIT,
		connectionLimit(m_limits.connections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
		m_limits.connectionsPerAddress, MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted,
		this, MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this, MHD_OPTION_END);
	if (!m_daemon) {
		::close(fd);
		error = "cannot serve on " + hostAndPort(m_address);
		return false;
	}
	m_housekeeper = std::thread([this] { keepHouse(); });
	return true;
}

void MicroHttpServer::Impl::stop()
{
	if (!m_daemon)
		return;
	// Set before the two sweeps: a request or stream that they miss sees the flag itself, and so
	// is not suspended with nobody left to resume it.
	m_stopping = true;
	answerWaitingWith503();
	askStreams();
	{
		std::unique_lock lock(m_mutex);
		m_housekeeperEnds = true;
		m_stopped.notify_all();
		// The library drops what it has not sent once it stops.
		m_stopped.wait_for(lock, kStopGrace, [this] { return m_requests == 0; });
	}
	// The housekeeper also resumes connections and shuts down sockets, so it has to end while the
	// daemon still exists.
	m_housekeeper.join();
	MHD_stop_daemon(m_daemon);
	m_daemon = nullptr;
}

// The library calls this several times for a request: first with an empty context when the headers
// are in, then with the bytes of the body, then with none once the body is complete, and again
// after a resume. The later calls find the Request in the context.
MHD_Result MicroHttpServer::Impl::onRequest(void *cls, MHD_Connection *connection, const char *url,
					    const char *method, const char *, const char *upload,
					    size_t *uploadSize, void **context)
{
	Impl &self = *static_cast<Impl *>(cls);
	auto *request = static_cast<Request *>(*context);
	if (!request) {
		// The headers are in: the body has its own deadline.
		request = new Request;
		*context = request;
		{
			std::lock_guard lock(self.m_mutex);
			++self.m_requests;
		}
		request->request.method = method;
		request->request.path = url;
		MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader,
					  &request->request);
		self.setDeadline(connection, self.m_limits.bodyDeadline);
		std::optional<unsigned long long> length = contentLength(request->request);
		// A declared length over the limit is refused before any of the body is collected; a
		// missing or false one is caught in receive().
		if (length && *length > self.m_limits.maxBody)
			return self.queue(connection, self.tooLarge());
		return MHD_YES;
	}
	if (*uploadSize != 0)
		return self.receive(*request, upload, *uploadSize);
	return self.answer(connection, *request);
}

MHD_Result MicroHttpServer::Impl::receive(Request &request, const char *upload, size_t &uploadSize)
{
	const std::size_t size = uploadSize;
	// Zero tells the library that all bytes were taken; a rest would be offered again with the
	// next call.
	uploadSize = 0;
	if (!request.refusal && request.request.body.size() + size > m_limits.maxBody) {
		// The library answers only once the body is in: the rest is thrown away.
		request.refusal = tooLarge();
		// Starts at what was collected already, so that the count covers the whole body: with a
		// limit of 100, 90 bytes held and 30 arriving, it is 90 here and 120 below.
		request.discarded = request.request.body.size();
		std::string().swap(request.request.body);
	}
	if (!request.refusal) {
		request.request.body.append(upload, size);
		return MHD_YES;
	}
	request.discarded += size;
	return request.discarded <= m_limits.maxDiscarded ? MHD_YES : MHD_NO;
}

HttpResponse MicroHttpServer::Impl::tooLarge() const
{
	return httpError(413,
			 "the request body is over " + std::to_string(m_limits.maxBody / 1024)
				 + " KiB");
}

MHD_Result MicroHttpServer::Impl::answer(MHD_Connection *connection, Request &request)
{
	if (request.refusal)
		return queue(connection, std::move(*request.refusal));
	// Entered once per request: after a resume the library calls again and finds the pending
	// reply, so the handler does not run twice.
	if (!request.pending) {
		// The request is complete, so the time the handler takes must not count against the
		// client.
		setDeadline(connection, std::nullopt);
		auto pending = std::make_shared<PendingReply>();
		pending->connection = connection;
		request.pending = pending;
		{
			std::lock_guard lock(m_mutex);
			remember(m_pending, pending);
		}
		// A handler may answer before dispatch() returns. The connection is not suspended at that
		// point, so deliver() only stores the response, and the code below picks it up without
		// suspending.
		m_routes.dispatch(request.request, [pending](HttpResponse response) {
			deliver(*pending, std::move(response));
		});
	}
	PendingReply &pending = *request.pending;
	std::unique_lock lock(pending.mutex);
	if (!pending.response && m_stopping)
		pending.response = httpError(503, "the server is shutting down");
	if (!pending.response) {
		// Under the reply's lock deliver() cannot slip in between the check and the suspension; it
		// waits and then resumes the connection.
		pending.suspended = true;
		MHD_suspend_connection(connection);
		return MHD_YES;
	}
	HttpResponse response = std::move(*pending.response);
	lock.unlock();
	return queue(connection, std::move(response));
}

MHD_Result MicroHttpServer::Impl::queue(MHD_Connection *connection, HttpResponse answer)
{
	MHD_Response *response = nullptr;
	if (answer.stream) {
		auto state = std::make_shared<StreamState>();
		state->stream = answer.stream;
		state->connection = connection;
		state->stopping = &m_stopping;
		// The response owns a heap copy of the shared pointer, which freeStream() deletes when the
		// library is done with the response.
		response = MHD_create_response_from_callback(
			MHD_SIZE_UNKNOWN, kStreamBlock, &readStream,
			new std::shared_ptr<StreamState>(state), &freeStream);
		std::weak_ptr<StreamState> weak = state;
		// A stream that keeps this function is itself held by the state, so a shared pointer here
		// would make a cycle that frees neither.
		answer.stream->setWake([weak] {
			if (std::shared_ptr<StreamState> live = weak.lock())
				wakeStream(*live);
		});
		std::lock_guard lock(m_mutex);
		remember(m_streams, state);
	} else {
		response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
							   MHD_RESPMEM_MUST_COPY);
	}
	if (!response)
		return MHD_NO;
	if (!answer.contentType.empty())
		MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
	for (const auto &[name, value] : kCommonHeaders)
		MHD_add_response_header(response, name, value);
	for (const auto &[name, value] : answer.headers)
		MHD_add_response_header(response, name.c_str(), value.c_str());
	const MHD_Result queued
		= MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
	// Drops only this function's reference; a queued response lives until the library is done with
	// it, an unqueued one is freed here.
	MHD_destroy_response(response);
	return queued;
}

void MicroHttpServer::Impl::onCompleted(void *cls, MHD_Connection *connection, void **context,
					MHD_RequestTerminationCode)
{
	Impl &self = *static_cast<Impl *>(cls);
	if (*context) {
		delete static_cast<Request *>(*context);
		*context = nullptr;
		std::lock_guard lock(self.m_mutex);
		--self.m_requests;
		self.m_stopped.notify_all();
	}
	// A connection kept alive has the header deadline for its next request.
	self.setDeadline(connection, self.m_limits.headerDeadline);
}

// Here the context belongs to the connection and holds its Connection entry, which setDeadline()
// looks up later; in onRequest() it belongs to the request.
void MicroHttpServer::Impl::onConnection(void *cls, MHD_Connection *connection, void **context,
					 MHD_ConnectionNotificationCode code)
{
	Impl &self = *static_cast<Impl *>(cls);
	std::lock_guard lock(self.m_mutex);
	if (code == MHD_CONNECTION_NOTIFY_STARTED) {
		const MHD_ConnectionInfo *info
			= MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
		auto *entry = new Connection{ info ? info->connect_fd : -1,
					      Clock::now() + self.m_limits.headerDeadline };
		self.m_connections.insert(entry);
		*context = entry;
		// Each server's own limit leaves the program its files only while it
		// is the only one: past their common limit a connection ends at once.
		if (++g_connections > connectionLimit(std::numeric_limits<unsigned>::max())) {
			::shutdown(entry->socket, SHUT_RDWR);
			// Already shut down, so the housekeeper need not do it again; the entry stays counted
			// until the library closes the connection. With 1024 files the common limit is 960,
			// and the 961st connection ends here.
			entry->deadline.reset();
		}
		return;
	}
	// Removed before the library closes the socket, so that no deadline
	// shuts down a socket number that is used again.
	auto *entry = static_cast<Connection *>(*context);
	if (entry)
		--g_connections;
	self.m_connections.erase(entry);
	delete entry;
	*context = nullptr;
}

void MicroHttpServer::Impl::setDeadline(MHD_Connection *connection,
					std::optional<Clock::duration> after)
{
	const MHD_ConnectionInfo *info
		= MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
	if (!info || !info->socket_context)
		return;
	std::lock_guard lock(m_mutex);
	static_cast<Connection *>(info->socket_context)->deadline
		= after ? std::optional(Clock::now() + *after) : std::nullopt;
}

void MicroHttpServer::Impl::keepHouse()
{
	auto nextAsk = Clock::now() + kStreamAsk;
	std::unique_lock lock(m_mutex);
	while (!m_stopped.wait_for(lock, kHousekeeping, [this] { return m_housekeeperEnds; })) {
		// expireDeadlines() and askStreams() take m_mutex themselves, so it is released around
		// them.
		lock.unlock();
		expireDeadlines();
		if (Clock::now() >= nextAsk) {
			askStreams();
			nextAsk = Clock::now() + kStreamAsk;
		}
		lock.lock();
	}
}

void MicroHttpServer::Impl::expireDeadlines()
{
	const auto now = Clock::now();
	std::lock_guard lock(m_mutex);
	for (Connection *connection : m_connections)
		if (connection->deadline && *connection->deadline <= now) {
			// The library sees the end of the connection and closes it.
			::shutdown(connection->socket, SHUT_RDWR);
			connection->deadline.reset();
		}
}

void MicroHttpServer::Impl::askStreams()
{
	// Waking takes each stream's own mutex, so the list is copied and m_mutex released first; the
	// two locks are not nested here.
	std::unique_lock lock(m_mutex);
	std::vector<std::shared_ptr<StreamState>> streams = alive(m_streams);
	lock.unlock();
	for (const auto &stream : streams)
		wakeStream(*stream);
}

void MicroHttpServer::Impl::answerWaitingWith503()
{
	std::unique_lock lock(m_mutex);
	std::vector<std::shared_ptr<PendingReply>> pending = alive(m_pending);
	lock.unlock();
	for (const auto &reply : pending)
		deliver(*reply, httpError(503, "the server is shutting down"));
}

MicroHttpServer::MicroHttpServer(const HttpRoutes &routes, const HttpLimits &limits)
	: m_impl(std::make_unique<Impl>(routes, limits))
{
}

MicroHttpServer::~MicroHttpServer()
{
	// After an earlier stop() this returns at once, since the daemon pointer is null by then.
	stop();
}

bool MicroHttpServer::start(const ListenAddress &address, std::string &error)
{
	return m_impl->start(address, error);
}

// After a successful start() the port is the one read back from the socket, also when 0 was asked
// for.
const ListenAddress &MicroHttpServer::address() const
{
	return m_impl->m_address;
}

void MicroHttpServer::stop()
{
	m_impl->stop();
}
