#include "onvif/Service.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <exception>

#include "onvif/DeviceService.h"
#include "onvif/HttpDigest.h"
#include "onvif/ImagingService.h"
#include "onvif/MediaService.h"
#include "onvif/Namespaces.h"
#include "onvif/ReplayCache.h"
#include "onvif/Soap.h"
#include "onvif/WsSecurity.h"

namespace onvif {
namespace {

/// Nonces are remembered while their request could still be accepted (a token from
/// Created - skew to Created + skew, a digest nonce count for its nonce's lifetime),
/// at most this many at a time.
constexpr std::int64_t kReplaySeconds = std::max(2 * kCreatedSkewSeconds, kDigestNonceSeconds);
constexpr std::size_t kReplayCapacity = 8192;
constexpr std::string_view kRealm = "sensoronvif";
constexpr std::size_t kMaxHostBytes = 255;

/// Who may call an operation: anyone (what a client needs before it logs on),
/// every user, or operators and administrators (what changes the camera).
enum class Access { anyone, reader, actuator };

/// The parts the operations run on.
struct Parts {
	Parts(ISensorController &controller, const ServiceConfig &config)
		: imaging(controller), device(config.identity, imaging), media(config.video)
	{
	}

	ImagingService imaging;
	DeviceService device;
	MediaService media;
};

struct Operation {
	std::string_view uri;
	std::string_view name;
	Access access;
	Outcome (*run)(Parts &, const Call &, XmlWriter &);
};

using P = Parts;
using C = Call;
using W = XmlWriter;

const std::array<Operation, 16> kOperations = { {
	{ ns::device, "GetSystemDateAndTime", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.device.getSystemDateAndTime(c, w); } },
	{ ns::device, "GetServices", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.device.getServices(c, w); } },
	{ ns::device, "GetCapabilities", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.device.getCapabilities(c, w); } },
	{ ns::device, "GetServiceCapabilities", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.device.getServiceCapabilities(c, w); } },
	{ ns::device, "GetDeviceInformation", Access::reader,
	  [](P &p, const C &c, W &w) { return p.device.getDeviceInformation(c, w); } },
	{ ns::media, "GetProfiles", Access::reader,
	  [](P &p, const C &c, W &w) { return p.media.getProfiles(c, w); } },
	{ ns::media, "GetVideoSources", Access::reader,
	  [](P &p, const C &c, W &w) { return p.media.getVideoSources(c, w); } },
	{ ns::media, "GetServiceCapabilities", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.media.getServiceCapabilities(c, w); } },
	{ ns::imaging, "GetImagingSettings", Access::reader,
	  [](P &p, const C &c, W &w) { return p.imaging.getImagingSettings(c, w); } },
	{ ns::imaging, "SetImagingSettings", Access::actuator,
	  [](P &p, const C &c, W &w) { return p.imaging.setImagingSettings(c, w); } },
	{ ns::imaging, "GetOptions", Access::reader,
	  [](P &p, const C &c, W &w) { return p.imaging.getOptions(c, w); } },
	{ ns::imaging, "GetMoveOptions", Access::reader,
	  [](P &p, const C &c, W &w) { return p.imaging.getMoveOptions(c, w); } },
	{ ns::imaging, "Move", Access::actuator,
	  [](P &p, const C &c, W &w) { return p.imaging.move(c, w); } },
	{ ns::imaging, "Stop", Access::actuator,
	  [](P &p, const C &c, W &w) { return p.imaging.stop(c, w); } },
	{ ns::imaging, "GetStatus", Access::reader,
	  [](P &p, const C &c, W &w) { return p.imaging.getStatus(c, w); } },
	{ ns::imaging, "GetServiceCapabilities", Access::anyone,
	  [](P &p, const C &c, W &w) { return p.imaging.getServiceCapabilities(c, w); } },
} };

const Operation *findOperation(const TiXmlElement &element)
{
	const std::string uri = namespaceOf(element);
	const std::string_view name = localName(element);
	for (const Operation &operation : kOperations)
		if (operation.uri == uri && operation.name == name)
			return &operation;
	return nullptr;
}

/// Whether the request target \a path, its query aside, is one of the services.
bool isServicePath(std::string_view path)
{
	path = path.substr(0, path.find('?'));
	return path == kDevicePath || path == kMediaPath || path == kImagingPath;
}

bool isHostText(std::string_view host)
{
	return !host.empty() && host.size() <= kMaxHostBytes
		&& std::all_of(host.begin(), host.end(), [](char c) {
			   return std::isalnum(static_cast<unsigned char>(c)) || c == '.'
				   || c == '-' || c == ':' || c == '[' || c == ']';
		   });
}

Response plainStatus(int status)
{
	Response response;
	response.status = status;
	return response;
}

Response faultResponse(SoapVersion version, const Fault &fault, int status)
{
	return { status, std::string(soapContentType(version)), faultEnvelope(version, fault), {} };
}

Response faultResponse(SoapVersion version, const Fault &fault)
{
	return faultResponse(version, fault, faultStatus(fault));
}

std::string_view refusalText(XmlRefusal refusal)
{
	switch (refusal) {
	case XmlRefusal::tooDeep:
		return "the message nests elements too deeply";
	case XmlRefusal::tooManyElements:
		return "the message holds too many elements";
	case XmlRefusal::doctype:
		return "the message holds a document type declaration";
	case XmlRefusal::none:
	case XmlRefusal::tooLarge:
	case XmlRefusal::malformed:
		break;
	}
	return "the message is not well-formed XML";
}

} // namespace

struct Service::State {
	State(ISensorController &controller, UserList userList, ServiceConfig serviceConfig)
		: users(std::move(userList)), config(std::move(serviceConfig)),
		  replays(kReplaySeconds, kReplayCapacity), digest(std::string(kRealm)),
		  parts(controller, config)
	{
	}

	std::int64_t now() const
	{
		if (config.clock)
			return config.clock();
		using namespace std::chrono;
		return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
	}

	std::string baseUrl(const Request &request) const
	{
		return "http://" + (isHostText(request.host) ? request.host : config.defaultHost);
	}

	/// The sender of \a request; a refusal to send back when it is not known.
	const User *authenticate(const Request &request, const SoapRequest &soap, std::int64_t at,
				 Response &refusal);
	Response answer(const Request &request, std::int64_t at);
	/// 401 with the digest challenges, saying \a why.
	Response challenge(SoapVersion version, const std::string &why, std::int64_t at,
			   bool stale) const;

	UserList users;
	ServiceConfig config;
	ReplayCache replays;
	HttpDigest digest;
	Parts parts;
};

const User *Service::State::authenticate(const Request &request, const SoapRequest &soap,
					 std::int64_t at, Response &refusal)
{
	const TokenCheck token = checkUsernameToken(soap.header, users, replays, at);
	if (token.kind == TokenCheck::Kind::accepted)
		return token.user;
	if (token.kind == TokenCheck::Kind::refused) {
		refusal = faultResponse(soap.version, notAuthorized(token.why));
		return nullptr;
	}
	const DigestCheck digestCheck = digest.check(request.authorization, request.method,
						     request.path, users, replays, at);
	if (digestCheck.kind == DigestCheck::Kind::accepted)
		return digestCheck.user;
	const std::string why = digestCheck.kind == DigestCheck::Kind::absent
		? "credentials required"
		: digestCheck.why;
	refusal = challenge(soap.version, why, at, digestCheck.kind == DigestCheck::Kind::stale);
	return nullptr;
}

Response Service::State::challenge(SoapVersion version, const std::string &why, std::int64_t at,
				   bool stale) const
{
	Response response = faultResponse(version, notAuthorized(why), 401);
	response.wwwAuthenticate = digest.challenges(at, stale);
	return response;
}

Response Service::State::answer(const Request &request, std::int64_t at)
{
	if (!isServicePath(request.path))
		return plainStatus(404);
	if (request.method != "POST")
		return plainStatus(405);
	if (request.body.size() > kMaxBodyBytes)
		return faultResponse(SoapVersion::soap12,
				     wellFormedViolation("the body is larger than 64 KiB"), 413);
	// A client that negotiates its credentials first sends no body until it has them.
	if (request.body.empty() && request.authorization.empty())
		return challenge(SoapVersion::soap12, "credentials required", at, false);
	const XmlMessage message(request.body, XmlLimits{ kMaxBodyBytes });
	const SoapRequest soap = readEnvelope(message);
	if (!soap.operation)
		return faultResponse(soap.version,
				     wellFormedViolation(message.root()
								 ? "not a SOAP envelope with a body"
								 : refusalText(message.refusal())));
	const Operation *operation = findOperation(*soap.operation);
	if (!operation)
		return faultResponse(soap.version, actionNotSupported(localName(*soap.operation)));
	if (operation->access != Access::anyone) {
		Response refusal;
		const User *user = authenticate(request, soap, at, refusal);
		if (!user)
			return refusal;
		if (operation->access == Access::actuator && user->level == UserLevel::user)
			return faultResponse(soap.version,
					     notAuthorized(user->name + " may read, not change"));
	}
	const std::string base = baseUrl(request);
	const Call call{ *soap.operation, at, base };
	Outcome outcome;
	std::string body = responseEnvelope(
		soap.version, [&](XmlWriter &out) { outcome = operation->run(parts, call, out); });
	if (outcome)
		return faultResponse(soap.version, *outcome);
	return { 200, std::string(soapContentType(soap.version)), std::move(body), {} };
}

Service::Service(ISensorController &controller, UserList users, ServiceConfig config)
	: m_state(std::make_unique<State>(controller, std::move(users), std::move(config)))
{
}

Service::~Service() = default;

Response Service::handle(const Request &request)
{
	try {
		return m_state->answer(request, m_state->now());
	} catch (const std::exception &error) {
		return faultResponse(SoapVersion::soap12, actionFailed(error.what()));
	}
}

void Service::tick()
{
	m_state->parts.imaging.tick(m_state->now());
}

} // namespace onvif
