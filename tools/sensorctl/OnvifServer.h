// The ONVIF services of "serve" on a port of their own: each request runs on
// the session's queue like the page's commands, waiting for it a few seconds
// at most.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "onvif/Service.h"
#include "tools/sensorctl/HttpRoutes.h"
#include "tools/sensorctl/MicroHttpServer.h"
#include "tools/sensorctl/WaitDeadlines.h"

class ISensorController;
class JobQueue;

/// How long a request waits for the session before it is answered 503.
constexpr std::chrono::milliseconds kOnvifSessionWait{ 3000 };

class OnvifServer
{
public:
	/// Serves \a controller to \a users through \a jobs; \a afterCall runs on the
	/// session after each request (so the page shows what changed).
	OnvifServer(ISensorController &controller, onvif::UserList users, JobQueue &jobs,
		    std::function<void()> afterCall,
		    std::chrono::milliseconds sessionWait = kOnvifSessionWait);
	~OnvifServer();
	OnvifServer(const OnvifServer &) = delete;
	OnvifServer &operator=(const OnvifServer &) = delete;

	/// Binds and serves \a address (port 0 picks a free port); false with
	/// \a error set when that fails. Before the session serves its queue.
	bool start(const ListenAddress &address, std::string &error);
	const ListenAddress &address() const { return m_server.address(); }
	/// On the session, about ten times a second: lets a focus move step.
	void tick();
	void stop();

private:
	void handle(const HttpRequest &request, const HttpReply &reply);

	ISensorController &m_controller;
	onvif::UserList m_users;
	JobQueue &m_jobs;
	std::function<void()> m_afterCall;
	/// Made once the address is bound; used only on the session.
	std::unique_ptr<onvif::Service> m_service;
	HttpRoutes m_routes;
	MicroHttpServer m_server;
	WaitDeadlines m_deadlines;
};

/// "http://HOST:PORT/onvif/device_service" of \a address.
std::string deviceServiceUrl(const ListenAddress &address);
