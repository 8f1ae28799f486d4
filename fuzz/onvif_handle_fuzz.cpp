// Fuzz target: the ONVIF services' request handling, from the bytes of a request
// through the SOAP reading, the security checks and the dispatch to the
// operations on a controller of the simulated ipc camera.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "controller/ISensorController.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"
#include "onvif/HttpDigest.h"
#include "onvif/Service.h"
#include "onvif/Xml.h"

namespace {

constexpr const char *kPassword = "secret";
constexpr std::int64_t kClock = 1714564800;
/// Bit 0 of the first byte: the request carries a valid digest of the administrator.
constexpr unsigned kSignedBit = 0x01;

std::unique_ptr<ISensorController> g_controller;

/// An Authorization header that the service takes, from its own challenge.
std::string signedAuthorization(onvif::Service &service, const onvif::Request &request)
{
	onvif::Request probe = request;
	probe.authorization.clear();
	probe.body = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
		     "<GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/></s:Body>"
		     "</s:Envelope>";
	const onvif::Response challenge = service.handle(probe);
	fuzz::require(challenge.status == 401 && !challenge.wwwAuthenticate.empty(),
		      "a request without credentials is challenged");
	std::map<std::string, std::string> params
		= onvif::digestParameters(challenge.wwwAuthenticate.front());
	params.insert({ { "username", "admin" },
			{ "uri", request.path },
			{ "nc", "00000001" },
			{ "cnonce", "fuzz" } });
	return "Digest username=\"admin\", realm=\"" + params["realm"] + "\", nonce=\""
		+ params["nonce"] + "\", uri=\"" + request.path
		+ "\", algorithm=SHA-256, qop=auth, nc=00000001, cnonce=\"fuzz\", response=\""
		+ onvif::HttpDigest::expectedResponse(params, "POST", kPassword) + "\"";
}

bool isKnownStatus(int status)
{
	for (const int known : { 200, 400, 401, 404, 405, 413, 500 })
		if (status == known)
			return true;
	return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	g_controller = fuzz::startIpcController();
	return 0;
}

/// Input: a flag byte, the Authorization header (unless signed), separator, the
/// Host header, separator, the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	const auto flags = input.number<std::uint8_t>();
	onvif::Request request;
	request.path = "/onvif/imaging_service";
	request.authorization = input.text();
	request.host = input.text();
	request.body = input.rest();

	onvif::ServiceConfig config;
	config.clock = [] { return kClock; };
	onvif::Service service(*g_controller,
			       { { "admin", onvif::UserLevel::administrator, kPassword } }, config);
	if (flags & kSignedBit)
		request.authorization = signedAuthorization(service, request);
	const onvif::Response response = service.handle(request);
	service.tick();

	fuzz::require(isKnownStatus(response.status), "every answer has a known status");
	fuzz::require((response.status == 401) == !response.wwwAuthenticate.empty(),
		      "challenges come with a 401 only");
	if (!response.body.empty()) {
		const onvif::XmlMessage answer(response.body,
					       onvif::XmlLimits{ 1 << 20, 64, 100000 });
		fuzz::require(answer.root() != nullptr, "every answer is well-formed XML");
	}
	return 0;
}
