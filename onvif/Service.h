// The ONVIF device, media and imaging services of one channel: SOAP requests
// in, responses out. The host's web server hands over each request; nothing
// here speaks HTTP itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "onvif/ServiceConfig.h"
#include "onvif/Users.h"

class ISensorController;

namespace onvif {

/// What the services need of an HTTP request.
struct Request {
	std::string method = "POST";
	std::string path; ///< the request target, "/onvif/device_service"
	std::string host; ///< the Host header: the base of the service addresses
	std::string authorization; ///< the Authorization header; empty when none
	std::string body;
};

struct Response {
	int status = 200;
	std::string contentType;
	std::string body;
	std::vector<std::string> wwwAuthenticate; ///< one header each, with a 401
};

/// The most a request body may hold; a larger one is answered 413 unread.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{ 64 } * 1024;

class Service
{
public:
	/// Serves \a controller (initialised, not owned) to \a users.
	Service(ISensorController &controller, UserList users, ServiceConfig config);
	~Service();
	Service(const Service &) = delete;
	Service &operator=(const Service &) = delete;

	/// Answers one request. Calls reach the controller on the caller's thread;
	/// one call at a time.
	Response handle(const Request &request);

	/// Call about ten times a second, on the thread that calls handle: a
	/// continuous focus move steps the lens.
	void tick();

private:
	struct State;
	std::unique_ptr<State> m_state;
};

} // namespace onvif
