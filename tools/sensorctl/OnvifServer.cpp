/*
 * Puts the ONVIF services behind an HTTP server while the calls themselves run as jobs on the
 * session's queue. The server's thread copies a request into a job and moves on; the job later
 * calls the service and finishes the reply, unless the wait has ended before. The server is bound
 * before the service is made, because the service's configuration contains the port that was
 * really bound.
 */
#include "tools/sensorctl/OnvifServer.h"

#include <vector>

#include "controller/ISensorController.h"
#include "persistence/DevicePaths.h"
#include "platform/MachineInfo.h"
#include "sim/sim.h"
#include "tools/sensorctl/JobQueue.h"

namespace {

/// The paths of the three services; the body names the operation.
constexpr const char *kServicePaths[]
	= { "/onvif/device_service", "/onvif/media_service", "/onvif/imaging_service" };

/// SOAP clients authenticate in the request itself: every request passes.
class AnyRequest : public HttpPolicy
{
public:
	std::optional<HttpResponse> refusal(const HttpRequest &) const override
	{
		return std::nullopt;
	}
};

const AnyRequest kAnyRequest;

HttpLimits onvifLimits()
{
	HttpLimits limits;
	limits.maxBody = onvif::kMaxBodyBytes;
	return limits;
}

/// The simulated camera as the device service describes it.
onvif::ServiceConfig simulatedDevice(ISensorController &controller, const ListenAddress &address)
{
	// Starts from the defaults of the configuration; whatever cannot be read below leaves them in
	// place.
	onvif::ServiceConfig config;
	config.defaultHost = hostAndPort(address);
	MachineInfo machine;
	if (SystemInfoParser::parseMachineInfo(kMachineInfoFile, machine)) {
		config.identity.model = machine.getHardwareModel();
		config.identity.hardwareId = machine.getHardwareCode();
	}
	std::string version;
	if (controller.getCameraVerInf(version) && !version.empty())
		config.identity.firmwareVersion = version;
	std::vector<AVStreamParam> streams;
	sim::videoStream().getStreamParamList(streams);
	if (!streams.empty() && streams.front().getVideoHeight() > 0) {
		config.video.height = streams.front().getVideoHeight();
		// Takes the picture to be 16:9. Multiplying first matters in integers: 1080 * 16 / 9 gives
		// 1920, while 16 / 9 alone would be 1.
		config.video.width = config.video.height * 16 / 9;
		config.video.frameRate = streams.front().getFrameRate();
	}
	return config;
}

onvif::Request onvifRequest(const HttpRequest &request)
{
	return { request.method, request.path, request.header("Host"),
		 request.header("Authorization"), request.body };
}

HttpResponse httpResponse(onvif::Response response)
{
	HttpResponse answer{ response.status, std::move(response.contentType),
			     std::move(response.body), nullptr };
	for (std::string &challenge : response.wwwAuthenticate)
		answer.headers.emplace_back("WWW-Authenticate", std::move(challenge));
	return answer;
}

} // namespace

OnvifServer::OnvifServer(ISensorController &controller, onvif::UserList users, JobQueue &jobs,
			 std::function<void()> afterCall, std::chrono::milliseconds sessionWait)
	: m_controller(controller), m_users(std::move(users)), m_jobs(jobs),
	  m_afterCall(std::move(afterCall)), m_server(m_routes, onvifLimits()),
	  m_deadlines(sessionWait)
{
	for (const char *path : kServicePaths)
		m_routes.add({ "POST", path, kAnyRequest,
			       [this](const HttpRequest &request, const HttpReply &reply) {
				       handle(request, reply);
			       } });
}

OnvifServer::~OnvifServer()
{
	// Ends the polling threads while the members that handle() uses still exist.
	stop();
}

bool OnvifServer::start(const ListenAddress &address, std::string &error)
{
	if (!m_server.start(address, error))
		return false;
	// Requests queued before this point run only once the session serves them.
	m_service = std::make_unique<onvif::Service>(
		m_controller, m_users, simulatedDevice(m_controller, m_server.address()));
	return true;
}

void OnvifServer::tick()
{
	if (m_service)
		m_service->tick();
}

void OnvifServer::stop()
{
	m_server.stop();
}

void OnvifServer::handle(const HttpRequest &request, const HttpReply &reply)
{
	std::shared_ptr<WaitingReply> waiting = m_deadlines.watch(reply);
	// The job keeps its own copy of the request, since it may run after handle() has returned.
	auto job = [this, waiting, call = onvifRequest(request)] {
		// A reply that can no longer be taken skips the service call, so such a request changes
		// nothing on the controller.
		if (!waiting->take())
			return;
		HttpResponse answer = httpResponse(m_service->handle(call));
		// Runs before the reply is finished, so its effects are in place when the client sees the
		// answer.
		m_afterCall();
		waiting->finish(std::move(answer));
	};
	auto dropped = [waiting] { waiting->expire(httpError(503, "the session has ended")); };
	// A job that the queue refuses is answered here at once with the same 503, rather than left to
	// wait for its deadline.
	if (!m_jobs.post(std::move(job), dropped))
		dropped();
}

std::string deviceServiceUrl(const ListenAddress &address)
{
	return "http://" + hostAndPort(address) + "/onvif/device_service";
}
