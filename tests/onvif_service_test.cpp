// The ONVIF services on a controller of the simulated camera: who may call
// what, the settings read and written through the controller, the lens moves
// and the bounds of a request.
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "onvif/Crypto.h"
#include "onvif/DateTime.h"
#include "onvif/FocusDrive.h"
#include "onvif/HttpDigest.h"
#include "onvif/Service.h"
#include "onvif/WsSecurity.h"
#include "onvif/Xml.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

using namespace onvif;
using ::testing::HasSubstr;
using ::testing::Not;

namespace onvif_service_test {

/// 2024-05-01T12:00:00Z, the services' clock in these tests.
constexpr std::int64_t kNow = 1714564800;

struct Login {
	std::string user;
	std::string password;
};
const Login kAdmin{ "admin", "secret" };
const Login kOperator{ "op", "opsecret" };
const Login kViewer{ "viewer", "look" };
const Login kNobody{};

const UserList kUserList = { { "admin", UserLevel::administrator, "secret" },
			     { "op", UserLevel::operator_, "opsecret" },
			     { "viewer", UserLevel::user, "look" } };

std::string createdText(std::int64_t at)
{
	const CalendarTime t = calendarOf(at);
	char text[32];
	std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day,
		      t.hour, t.minute, t.second);
	return text;
}

/// A SOAP 1.2 request of \a body (prefixes as a client writes them), with a
/// UsernameToken of \a login unless its user is empty.
std::string envelope(const std::string &body, const Login &login, const std::string &nonce)
{
	std::string header;
	if (!login.user.empty()) {
		const std::string created = createdText(kNow);
		header = "<Security s:mustUnderstand=\"1\" xmlns=\"http://docs.oasis-open.org/wss/"
			 "2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken>"
			 "<Username>"
			+ login.user
			+ "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
			  "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
			+ passwordDigest(nonce, created, login.password) + "</Password><Nonce>"
			+ base64Encode(nonce)
			+ "</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
			  "oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
			+ created + "</Created></UsernameToken></Security>";
	}
	return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
	       "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
	       "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
	       "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
	       "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><s:Header>"
		+ header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

std::string setBody(const std::string &settings, const char *token = "VideoSource_1")
{
	return std::string("<timg:SetImagingSettings><timg:VideoSourceToken>") + token
		+ "</timg:VideoSourceToken><timg:ImagingSettings>" + settings
		+ "</timg:ImagingSettings></timg:SetImagingSettings>";
}

std::string sourceBody(const char *operation)
{
	return std::string("<timg:") + operation
		+ "><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken></timg:" + operation
		+ ">";
}

std::string moveBody(const std::string &speed)
{
	return "<timg:Move><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken><timg:Focus>"
	       "<tt:Continuous><tt:Speed>"
		+ speed + "</tt:Speed></tt:Continuous></timg:Focus></timg:Move>";
}

/// The element at \a path of local names below the body of \a xml; null when absent.
const TiXmlElement *elementAt(const XmlMessage &message, std::vector<std::string_view> path)
{
	const TiXmlElement *element = message.root();
	path.insert(path.begin(), "Body");
	for (const std::string_view name : path) {
		const TiXmlElement *child = element ? element->FirstChildElement() : nullptr;
		while (child && localName(*child) != name)
			child = child->NextSiblingElement();
		element = child;
	}
	return element;
}

std::string textAt(const std::string &xml, std::vector<std::string_view> path)
{
	const XmlMessage message(xml, XmlLimits{ 1 << 20, 64, 100000 });
	const TiXmlElement *element = elementAt(message, std::move(path));
	return element ? std::string(elementText(*element)) : "<absent>";
}

} // namespace onvif_service_test

using namespace onvif_service_test;

class OnvifServiceTest : public ControllerFixture
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		begin(imageModule());
		makeService();
	}

	void makeService()
	{
		ServiceConfig config;
		config.defaultHost = "camera:80";
		config.clock = [this] { return m_now; };
		m_service = std::make_unique<Service>(*ctrl, kUserList, config);
	}

	/// A request of \a body on the device service with a fresh token of \a login.
	Response call(const std::string &body, const Login &login = kAdmin)
	{
		return handle(envelope(body, login, "nonce-" + std::to_string(++m_nonces)));
	}

	Response handle(const std::string &text, const std::string &authorization = "")
	{
		Request request;
		request.path = "/onvif/device_service";
		request.host = "192.0.2.7:8000";
		request.authorization = authorization;
		request.body = text;
		return m_service->handle(request);
	}

	/// The fault subcodes of \a response, from the most specific one.
	static std::string subcodeOf(const Response &response)
	{
		const std::string::size_type at = response.body.rfind("ter:");
		if (at == std::string::npos)
			return "";
		return response.body.substr(at, response.body.find('<', at) - at);
	}

	std::unique_ptr<Service> m_service;
	std::int64_t m_now = kNow;
	int m_nonces = 0;
};

TEST_F(OnvifServiceTest, AClientFindsTheServicesWithoutCredentials)
{
	const struct {
		const char *body;
		std::vector<std::string_view> path;
		const char *text;
	} cases[] = {
		{ "<tds:GetSystemDateAndTime/>",
		  { "GetSystemDateAndTimeResponse", "SystemDateAndTime", "UTCDateTime", "Date",
		    "Year" },
		  "2024" },
		{ "<tds:GetSystemDateAndTime/>",
		  { "GetSystemDateAndTimeResponse", "SystemDateAndTime", "UTCDateTime", "Time",
		    "Hour" },
		  "12" },
		{ "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></"
		  "tds:GetServices>",
		  { "GetServicesResponse", "Service", "XAddr" },
		  "http://192.0.2.7:8000/onvif/device_service" },
		{ "<tds:GetServices><tds:IncludeCapability>1</tds:IncludeCapability></"
		  "tds:GetServices>",
		  { "GetServicesResponse", "Service", "Capabilities" },
		  "" },
		{ "<tds:GetServices><tds:IncludeCapability>0</tds:IncludeCapability></"
		  "tds:GetServices>",
		  { "GetServicesResponse", "Service", "Capabilities" },
		  "<absent>" },
		{ "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>",
		  { "GetCapabilitiesResponse", "Capabilities", "Imaging", "XAddr" },
		  "http://192.0.2.7:8000/onvif/imaging_service" },
		{ "<tds:GetCapabilities><tds:Category>Media</tds:Category></tds:GetCapabilities>",
		  { "GetCapabilitiesResponse", "Capabilities", "Imaging" },
		  "<absent>" },
		{ "<tds:GetCapabilities><tds:Category>Device</tds:Category><tds:Category>Media"
		  "</tds:Category></tds:GetCapabilities>",
		  { "GetCapabilitiesResponse", "Capabilities", "Media", "XAddr" },
		  "http://192.0.2.7:8000/onvif/media_service" },
		{ "<tds:GetCapabilities><tds:Category>Device</tds:Category><tds:Category>Media"
		  "</tds:Category></tds:GetCapabilities>",
		  { "GetCapabilitiesResponse", "Capabilities", "Imaging" },
		  "<absent>" },
		{ "<tds:GetServiceCapabilities/>",
		  { "GetServiceCapabilitiesResponse", "Capabilities" },
		  "" },
		{ "<timg:GetServiceCapabilities/>",
		  { "GetServiceCapabilitiesResponse", "Capabilities" },
		  "" },
		{ "<trt:GetServiceCapabilities/>",
		  { "GetServiceCapabilitiesResponse", "Capabilities" },
		  "" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.body);
		const Response response = call(c.body, kNobody);
		EXPECT_EQ(response.status, 200);
		EXPECT_EQ(response.contentType, "application/soap+xml; charset=utf-8");
		EXPECT_EQ(textAt(response.body, c.path), c.text);
	}
	const Response services = call("<tds:GetServices><tds:IncludeCapability>true"
				       "</tds:IncludeCapability></tds:GetServices>",
				       kNobody);
	EXPECT_THAT(services.body, HasSubstr("ImageStabilization=\"true\""));
	EXPECT_THAT(services.body,
		    HasSubstr("<tds:XAddr>http://192.0.2.7:8000/onvif/media_service<"));
	for (const char *categories :
	     { "<tds:Category>PTZ</tds:Category>",
	       "<tds:Category>Imaging</tds:Category><tds:Category>PTZ</tds:Category>" }) {
		SCOPED_TRACE(categories);
		const Response refused = call(std::string("<tds:GetCapabilities>") + categories
						      + "</tds:GetCapabilities>",
					      kNobody);
		EXPECT_EQ(refused.status, 400);
		EXPECT_EQ(subcodeOf(refused), "ter:NoSuchService");
	}
}

TEST_F(OnvifServiceTest, OtherOperationsNeedAUserAndTheRestIsNotSupported)
{
	const Response anonymous = call("<trt:GetProfiles/>", kNobody);
	EXPECT_EQ(anonymous.status, 401);
	ASSERT_EQ(anonymous.wwwAuthenticate.size(), 2u);
	EXPECT_THAT(anonymous.wwwAuthenticate[0], HasSubstr("algorithm=SHA-256"));

	const Response profiles = call("<trt:GetProfiles/>", kViewer);
	ASSERT_EQ(profiles.status, 200);
	EXPECT_EQ(textAt(profiles.body,
			 { "GetProfilesResponse", "Profiles", "VideoSourceConfiguration",
			   "SourceToken" }),
		  "VideoSource_1");
	EXPECT_EQ(textAt(profiles.body,
			 { "GetProfilesResponse", "Profiles", "VideoEncoderConfiguration",
			   "Encoding" }),
		  "H264");
	EXPECT_EQ(call("<trt:GetVideoSources/>", kViewer).status, 200);
	EXPECT_EQ(textAt(call("<tds:GetDeviceInformation/>", kViewer).body,
			 { "GetDeviceInformationResponse", "Manufacturer" }),
		  "sensordll");

	for (const char *unsupported : { "<tds:GetHostname/>", "<timg:GetPresets/>",
					 "<tds:GetProfiles/>", "<GetProfiles/>" }) {
		SCOPED_TRACE(unsupported);
		const Response response = call(unsupported, kAdmin);
		EXPECT_EQ(response.status, 500);
		EXPECT_EQ(subcodeOf(response), "ter:ActionNotSupported");
	}
}

TEST_F(OnvifServiceTest, TheSettingsAreTheControllersValuesNow)
{
	ASSERT_EQ(ctrl->setParameters("(34,61)(768,3)(144,3)(16,1)(50,9)", true), 0);
	const std::string body = call(sourceBody("GetImagingSettings"), kViewer).body;
	const struct {
		std::vector<std::string_view> path;
		const char *text;
	} cases[] = {
		{ { "Brightness" }, "61" },
		{ { "WhiteBalance", "Mode" }, "MANUAL" }, // the outdoor preset
		{ { "IrCutFilter" }, "AUTO" }, // timed
		{ { "Exposure", "Mode" }, "AUTO" }, // shutter priority
		{ { "Exposure", "ExposureTime" }, "10000" }, // 1/100
		{ { "Focus", "NearLimit" }, "1" },
		{ { "Extension", "Extension", "Extension", "NoiseReduction", "Level" }, "0.5" },
	};
	for (const auto &c : cases) {
		std::vector<std::string_view> path
			= { "GetImagingSettingsResponse", "ImagingSettings" };
		path.insert(path.end(), c.path.begin(), c.path.end());
		SCOPED_TRACE(std::string(c.path.back()));
		EXPECT_EQ(textAt(body, path), c.text);
	}
	const std::string options = call(sourceBody("GetOptions"), kViewer).body;
	EXPECT_EQ(textAt(options,
			 { "GetOptionsResponse", "ImagingOptions", "Exposure", "ExposureTime",
			   "Min" }),
		  "10"); // 1/100000
	EXPECT_EQ(textAt(options,
			 { "GetOptionsResponse", "ImagingOptions", "Exposure", "ExposureTime",
			   "Max" }),
		  "40000"); // 1/25, the slowest the ISP allows for the fixed shutter
	EXPECT_EQ(
		textAt(options,
		       { "GetOptionsResponse", "ImagingOptions", "WhiteBalance", "YrGain", "Max" }),
		"255");
}

TEST_F(OnvifServiceTest, ASetReachesTheIspOnceAndIsSaved)
{
	const Response response = call(setBody("<tt:Brightness>70</tt:Brightness>"
					       "<tt:Exposure><tt:Mode>MANUAL</tt:Mode>"
					       "<tt:ExposureTime>1000</tt:ExposureTime>"
					       "<tt:Iris>2000</tt:Iris></tt:Exposure>"),
				       kOperator);
	ASSERT_EQ(response.status, 200) << response.body;
	EXPECT_EQ(textAt(response.body, { "SetImagingSettingsResponse" }), "");
	EXPECT_THAT(setsOf(34), ::testing::ElementsAre(HasSubstr("val=70")));
	EXPECT_THAT(setsOf(16), ::testing::ElementsAre(HasSubstr("val=4")));
	EXPECT_THAT(setsOf(50), ::testing::ElementsAre(HasSubstr("val=18"))); // 1/1000
	EXPECT_THAT(setsOf(80), ::testing::ElementsAre(HasSubstr("val=0")));
	EXPECT_THAT(setsOf(82), ::testing::ElementsAre(HasSubstr("val=2048")));
	const std::vector<KeyVal> saved = readSchemeFile(schemePath(0));
	EXPECT_EQ(valueOf(saved, 34), 70);
	EXPECT_EQ(valueOf(saved, 82), 2048);
}

TEST_F(OnvifServiceTest, AValueOnvifCannotExpressSurvivesASetOfItsNearestMode)
{
	ASSERT_EQ(ctrl->setParameters("(768,3)(2368,2)(144,3)", true), 0);
	sim::clearJournal();
	ASSERT_EQ(call(setBody("<tt:IrCutFilter>AUTO</tt:IrCutFilter><tt:WideDynamicRange>"
			       "<tt:Mode>ON</tt:Mode></tt:WideDynamicRange><tt:WhiteBalance>"
			       "<tt:Mode>MANUAL</tt:Mode><tt:CrGain>90</tt:CrGain></"
			       "tt:WhiteBalance>"))
			  .status,
		  200);
	int value = 0;
	for (const auto &[key, kept] : { std::pair{ 768, 3 }, { 2368, 2 }, { 144, 3 } }) {
		ASSERT_TRUE(ctrl->getParameter(key, value));
		EXPECT_EQ(value, kept) << key;
		EXPECT_TRUE(setsOf(key).empty()) << key;
	}
	ASSERT_TRUE(ctrl->getParameter(770, value));
	EXPECT_EQ(value, 90);
}

TEST_F(OnvifServiceTest, ASetWithOneBadFieldChangesNothing)
{
	const struct {
		const char *name;
		std::string body;
		const char *subcode;
	} cases[] = {
		{ "out of range",
		  setBody("<tt:Brightness>70</tt:Brightness><tt:Contrast>500</tt:Contrast>"),
		  "ter:SettingsInvalid" },
		{ "a mode not offered",
		  setBody("<tt:Brightness>70</tt:Brightness><tt:Exposure><tt:Mode>SHUTTER</tt:Mode>"
			  "</tt:Exposure>"),
		  "ter:SettingsInvalid" },
		{ "an unknown setting",
		  setBody("<tt:Brightness>70</tt:Brightness><tt:Exposure><tt:Priority>LowNoise"
			  "</tt:Priority></tt:Exposure>"),
		  "ter:SettingsInvalid" },
		{ "a setting twice",
		  setBody("<tt:Brightness>70</tt:Brightness><tt:Brightness>71</tt:Brightness>"),
		  "ter:SettingsInvalid" },
		{ "a value on a group of settings",
		  setBody("<tt:Brightness>70</tt:Brightness><tt:Exposure>MANUAL</tt:Exposure>"),
		  "ter:SettingsInvalid" },
		{ "a value split by a comment",
		  setBody("<tt:Brightness>7<!--x-->0</tt:Brightness>"), "ter:SettingsInvalid" },
		{ "a setting of another namespace",
		  setBody("<tt:Brightness>70</tt:Brightness><timg:Contrast>50</timg:Contrast>"),
		  "ter:SettingsInvalid" },
		{ "another video source",
		  setBody("<tt:Brightness>70</tt:Brightness>", "VideoSource_2"), "ter:NoSource" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		sim::clearJournal();
		const Response response = call(c.body);
		EXPECT_EQ(response.status, 400);
		EXPECT_EQ(subcodeOf(response), c.subcode);
		EXPECT_TRUE(setsOf(34).empty());
	}
}

TEST_F(OnvifServiceTest, OnlyOperatorsAndAdministratorsChangeAndOnlyWithTheRightPassword)
{
	const struct {
		const char *name;
		Login login;
		int status;
	} cases[] = {
		{ "a user", kViewer, 400 },
		{ "a wrong password", { "admin", "guess" }, 400 },
		{ "an unknown user", { "root", "secret" }, 400 },
		{ "no credentials", kNobody, 401 },
		{ "an operator", kOperator, 200 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		sim::clearJournal();
		for (const std::string &body :
		     { setBody("<tt:Brightness>66</tt:Brightness>"), moveBody("1") }) {
			const Response response = call(body, c.login);
			EXPECT_EQ(response.status, c.status);
			if (c.status == 400) {
				EXPECT_EQ(subcodeOf(response), "ter:NotAuthorized");
			}
		}
		EXPECT_EQ(setsOf(34).empty(), c.status != 200);
		EXPECT_EQ(setsOf(1554).empty(), c.status != 200);
	}
}

TEST_F(OnvifServiceTest, ARequestIsTakenOnce)
{
	const std::string text
		= envelope(setBody("<tt:Brightness>66</tt:Brightness>"), kAdmin, "n1");
	EXPECT_EQ(handle(text).status, 200);
	const Response replayed = handle(text);
	EXPECT_EQ(replayed.status, 400);
	EXPECT_THAT(replayed.body, HasSubstr("nonce seen before"));
	m_now = kNow + 301;
	EXPECT_THAT(handle(envelope("<trt:GetProfiles/>", kAdmin, "n2")).body,
		    HasSubstr("more than 5 minutes"));
}

TEST_F(OnvifServiceTest, ATokenIsRefusedAgainUntilItsCreatedIsTooOld)
{
	// A client clock 5 minutes fast: the first use is at the earliest moment the
	// token is accepted, the replays up to the last one.
	const std::string text = envelope("<trt:GetProfiles/>", kAdmin, "edge");
	const struct {
		std::int64_t now;
		int status;
	} uses[] = { { kNow - 300, 200 }, { kNow + 299, 400 }, { kNow + 300, 400 } };
	for (const auto &use : uses) {
		SCOPED_TRACE(use.now - kNow);
		m_now = use.now;
		const Response response = handle(text);
		EXPECT_EQ(response.status, use.status);
		if (use.status == 400) {
			EXPECT_THAT(response.body, HasSubstr("nonce seen before"));
		}
	}
	EXPECT_EQ(call("<trt:GetProfiles/>").status, 200) << "a fresh token at the last moment";
}

TEST_F(OnvifServiceTest, HttpDigestServesClientsWithoutATokenOnce)
{
	// A client that negotiates first sends no body without credentials: challenged too.
	const Response negotiation = handle("");
	EXPECT_EQ(negotiation.status, 401);
	EXPECT_EQ(negotiation.wwwAuthenticate.size(), 2u);
	EXPECT_EQ(handle("", "Digest username=\"viewer\"").status, 400);

	const Response challenge = call("<trt:GetProfiles/>", kNobody);
	ASSERT_EQ(challenge.status, 401);
	std::map<std::string, std::string> params = digestParameters(challenge.wwwAuthenticate[1]);
	params.insert({ { "username", "viewer" },
			{ "uri", "/onvif/device_service" },
			{ "nc", "00000001" },
			{ "cnonce", "c0ffee" } });
	const std::string authorization = "Digest username=\"viewer\", realm=\"" + params["realm"]
		+ "\", nonce=\"" + params["nonce"]
		+ "\", uri=\"/onvif/device_service\", algorithm=MD5, qop=auth, "
		+ "nc=00000001, cnonce=\"c0ffee\", response=\""
		+ HttpDigest::expectedResponse(params, "POST", "look") + "\"";
	const std::string text = envelope("<trt:GetProfiles/>", kNobody, "");
	EXPECT_EQ(handle(text, authorization).status, 200);
	EXPECT_EQ(handle(text, authorization).status, 401) << "the same nonce count twice";
	m_now = kNow + kDigestNonceSeconds;
	EXPECT_THAT(handle(text, authorization).body, HasSubstr("nonce count used before"))
		<< "at the last moment of the nonce";
	m_now = kNow + 301;
	const Response stale = handle(text, "Digest " + authorization.substr(7));
	EXPECT_EQ(stale.status, 401);
	EXPECT_THAT(stale.wwwAuthenticate[0], HasSubstr("stale=true"));
}

TEST_F(OnvifServiceTest, AContinuousFocusMoveStepsTheLensUntilStopped)
{
	EXPECT_THAT(call(sourceBody("GetMoveOptions"), kViewer).body, HasSubstr("<tt:Continuous>"));
	ASSERT_EQ(call(moveBody("0.5")).status, 200);
	m_service->tick();
	m_service->tick();
	EXPECT_EQ(setsOf(1554).size(), 3u);
	EXPECT_EQ(textAt(call(sourceBody("GetStatus"), kViewer).body,
			 { "GetStatusResponse", "Status", "FocusStatus20", "MoveStatus" }),
		  "MOVING");
	ASSERT_EQ(call(moveBody("-1")).status, 200);
	EXPECT_EQ(setsOf(1553).size(), 1u);
	ASSERT_EQ(call(sourceBody("Stop")).status, 200);
	m_service->tick();
	EXPECT_EQ(setsOf(1553).size(), 1u);
	EXPECT_EQ(textAt(call(sourceBody("GetStatus"), kViewer).body,
			 { "GetStatusResponse", "Status", "FocusStatus20", "MoveStatus" }),
		  "IDLE");

	ASSERT_EQ(call(moveBody("1")).status, 200);
	m_now += kMaxFocusMoveSeconds;
	m_service->tick();
	m_service->tick();
	EXPECT_EQ(setsOf(1554).size(), 4u) << "a move nobody stops ends by itself";

	const std::string absolute = "<timg:Move><timg:VideoSourceToken>VideoSource_1</"
				     "timg:VideoSourceToken><timg:Focus>"
				     "<tt:Absolute><tt:Position>10</tt:Position></tt:Absolute></"
				     "timg:Focus></timg:Move>";
	for (const std::string &body : { absolute, moveBody("1.5"), moveBody("fast") }) {
		SCOPED_TRACE(body);
		EXPECT_EQ(subcodeOf(call(body)), "ter:SettingsInvalid");
	}
}

TEST_F(OnvifServiceTest, AFailedSaveIsAFault)
{
	sim::failFileCall(sim::FileCall::Rename, sim::FileFault::NoSpace);
	const Response response = call(setBody("<tt:Brightness>70</tt:Brightness>"));
	sim::clearFileFaults();
	EXPECT_EQ(response.status, 500);
	EXPECT_THAT(response.body, HasSubstr("not saved"));
}

TEST_F(OnvifServiceTest, ASchemeSwitchBetweenApplyAndSaveIsAFault)
{
	// The scheme thread takes the night scheme while the Set reads the lens's focus
	// mode, after the change is recorded in scheme 0 and before the save.
	Access::setDayNightMode(*ctrl, true);
	const std::thread::id caller = std::this_thread::get_id();
	bool passed = false;
	sim::onIaCall([&](int, int cmd, int opt) {
		if (std::this_thread::get_id() != caller || cmd != 1536 || opt != 1 || passed)
			return;
		passed = true;
		sim::ispSetNight(0, true);
		runThreadPass();
	});
	const Response response
		= call(setBody("<tt:Brightness>70</tt:Brightness>"
			       "<tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode></tt:Focus>"));
	sim::onIaCall({});
	ASSERT_TRUE(passed);
	int scheme = -1;
	ctrl->getParamScheme(scheme);
	ASSERT_EQ(scheme, 1);
	EXPECT_EQ(response.status, 500) << response.body;
	EXPECT_THAT(response.body, HasSubstr("scheme"));
}

TEST_F(OnvifServiceTest, RequestsOutsideTheBoundsAreRefusedBeforeParsing)
{
	const std::string big = envelope("<tds:GetSystemDateAndTime/><!--"
						 + std::string(kMaxBodyBytes, 'x') + "-->",
					 kNobody, "");
	EXPECT_EQ(handle(big).status, 413);
	const std::string doctype = "<!DOCTYPE s [<!ENTITY x \"y\">]>"
		+ envelope("<tds:GetSystemDateAndTime/>", kNobody, "");
	const Response refused = handle(doctype);
	EXPECT_EQ(refused.status, 400);
	EXPECT_EQ(subcodeOf(refused), "ter:WellFormed");
	EXPECT_EQ(handle("not xml").status, 400);
	Request get;
	get.method = "GET";
	get.path = "/onvif/device_service";
	EXPECT_EQ(m_service->handle(get).status, 405);
	get.method = "POST";
	get.path = "/index.html";
	EXPECT_EQ(m_service->handle(get).status, 404);
	get.body = envelope("<tds:GetSystemDateAndTime/>", kNobody, "");
	for (const auto &[path, status] : { std::pair{ "/onvif/device_service", 200 },
					    { "/onvif/media_service", 200 },
					    { "/onvif/imaging_service?x=1", 200 },
					    { "/onvif/", 404 },
					    { "/onvif/ptz_service", 404 },
					    { "/onvif/device_service/x", 404 } }) {
		SCOPED_TRACE(path);
		get.path = path;
		EXPECT_EQ(m_service->handle(get).status, status);
	}

	const Response soap11 = handle(
		"<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
		"<GetSystemDateAndTime xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></e:Body>"
		"</e:Envelope>");
	EXPECT_EQ(soap11.status, 200);
	EXPECT_EQ(soap11.contentType, "text/xml; charset=utf-8");
	EXPECT_THAT(soap11.body, HasSubstr("http://schemas.xmlsoap.org/soap/envelope/"));
}

class OnvifThermalServiceTest : public OnvifServiceTest
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("thermal");
	}
};

TEST_F(OnvifThermalServiceTest, EachChannelListsOnlyItsOwnFields)
{
	start(imageModule(1), 2);
	makeService();
	const std::string options = call(sourceBody("GetOptions"), kViewer).body;
	for (const char *present : { "Brightness", "Contrast", "Sharpness" })
		EXPECT_NE(textAt(options, { "GetOptionsResponse", "ImagingOptions", present }),
			  "<absent>")
			<< present;
	for (const char *absent : { "WhiteBalance", "IrCutFilterModes", "Exposure",
				    "ColorSaturation", "Focus", "WideDynamicRange" })
		EXPECT_EQ(textAt(options, { "GetOptionsResponse", "ImagingOptions", absent }),
			  "<absent>")
			<< absent;
	const Response set = call(setBody("<tt:IrCutFilter>ON</tt:IrCutFilter>"));
	EXPECT_EQ(subcodeOf(set), "ter:SettingsInvalid");
	EXPECT_THAT(call(sourceBody("GetMoveOptions"), kViewer).body, Not(HasSubstr("Continuous")));
	EXPECT_EQ(subcodeOf(call(moveBody("1"))), "ter:SettingsInvalid");
}

TEST_F(OnvifServiceTest, RequestTextsThatXmlCannotHoldAreReplacedInTheAnswer)
{
	const std::string replaced = "\xEF\xBF\xBD";
	const struct {
		const char *name;
		std::string body;
		std::string reason;
	} cases[] = {
		{ "a control character by reference",
		  "<tds:GetCapabilities><tds:Category>a&#1;b</tds:Category></tds:GetCapabilities>",
		  "the capability category a" + replaced + "b is not offered" },
		{ "bytes that are not UTF-8",
		  "<tds:GetCapabilities><tds:Category>a\xFF\xFE"
		  "b</tds:Category></tds:GetCapabilities>",
		  "the capability category a" + replaced + replaced + "b is not offered" },
		{ "a surrogate by reference",
		  "<tds:GetCapabilities><tds:Category>&#xD800;</tds:Category></"
		  "tds:GetCapabilities>",
		  "the capability category " + replaced + replaced + replaced + " is not offered" },
		{ "an operation name cut inside a character", "<tds:Get\xC3/>",
		  "Get" + replaced + " is not supported" },
		{ "text XML holds",
		  "<tds:GetCapabilities><tds:Category>\xC3\xA9&amp;\xF0\x9F\x93\xB7"
		  "</tds:Category></tds:GetCapabilities>",
		  "the capability category \xC3\xA9&\xF0\x9F\x93\xB7 is not offered" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const Response response = call(c.body, kNobody);
		EXPECT_EQ(textAt(response.body, { "Fault", "Reason", "Text" }), c.reason);
	}
}

TEST_F(OnvifServiceTest, AutofocusSetAfterAFocusMoveReachesTheLens)
{
	ASSERT_EQ(ctrl->setParameters("(1536,0)", true), 0);
	ASSERT_EQ(call(moveBody("1")).status, 200);
	ASSERT_EQ(call(sourceBody("Stop")).status, 200);
	ASSERT_EQ(sim::ispValue(0, 1536), 1) << "a move focuses by hand";
	const std::string autofocus
		= setBody("<tt:Focus><tt:AutoFocusMode>AUTO</tt:AutoFocusMode></tt:Focus>");
	const Response set = call(autofocus);
	ASSERT_EQ(set.status, 200) << set.body;
	EXPECT_EQ(sim::ispValue(0, 1536), 0);
	sim::clearJournal();
	ASSERT_EQ(call(autofocus).status, 200);
	EXPECT_TRUE(setsOf(1536).empty()) << "a lens already focusing by itself";
}

TEST_F(OnvifServiceTest, ALockedLensNeitherMovesNorSaysSo)
{
	SensorZoomFocusParam lock;
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	const Response move = call(moveBody("1"));
	EXPECT_EQ(move.status, 500);
	EXPECT_THAT(move.body, HasSubstr("locked"));
	const std::string status = call(sourceBody("GetStatus"), kViewer).body;
	EXPECT_EQ(textAt(status, { "GetStatusResponse", "Status", "FocusStatus20", "MoveStatus" }),
		  "UNKNOWN");
	EXPECT_THAT(textAt(status, { "GetStatusResponse", "Status", "FocusStatus20", "Error" }),
		    HasSubstr("locked"));

	lock.setLockZoomFocusEnable(false);
	ctrl->setSensorZoomFocusParam(lock);
	ASSERT_EQ(call(moveBody("1")).status, 200);
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	m_service->tick();
	lock.setLockZoomFocusEnable(false);
	ctrl->setSensorZoomFocusParam(lock);
	EXPECT_EQ(textAt(call(sourceBody("GetStatus"), kViewer).body,
			 { "GetStatusResponse", "Status", "FocusStatus20", "MoveStatus" }),
		  "IDLE")
		<< "a move ends when the lock comes on";
}

TEST_F(OnvifServiceTest, ALensSettingIsRefusedWhileTheLensIsLocked)
{
	ASSERT_EQ(ctrl->setParameters("(1536,0)(1537,3)(34,50)", true), 0);
	SensorZoomFocusParam lock;
	lock.setLockZoomFocusEnable(true);
	ctrl->setSensorZoomFocusParam(lock);
	const Response refused = call(setBody("<tt:Brightness>60</tt:Brightness><tt:Focus>"
					      "<tt:NearLimit>6</tt:NearLimit></tt:Focus>"));
	EXPECT_EQ(refused.status, 500);
	EXPECT_THAT(refused.body, HasSubstr("locked"));
	int value = 0;
	for (const auto &[key, kept] : { std::pair{ 1537, 3 }, { 34, 50 } }) {
		ASSERT_TRUE(ctrl->getParameter(key, value));
		EXPECT_EQ(value, kept) << key;
	}
	EXPECT_EQ(call(setBody("<tt:Brightness>60</tt:Brightness><tt:Focus><tt:AutoFocusMode>"
			       "AUTO</tt:AutoFocusMode><tt:NearLimit>1</tt:NearLimit></tt:Focus>"))
			  .status,
		  200)
		<< "lens settings written back as they are";

	lock.setLockZoomFocusEnable(false);
	ctrl->setSensorZoomFocusParam(lock);
	ASSERT_EQ(call(setBody("<tt:Focus><tt:NearLimit>6</tt:NearLimit></tt:Focus>")).status, 200);
	EXPECT_EQ(sim::ispValue(0, 1537), 6);
}

class OnvifFastStreamServiceTest : public OnvifServiceTest
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		// A 50 fps stream withdraws the WDR: the camera then takes every WDR mode as off.
		sim::videoStream().setStreams({ { 50, 0, 1080 }, { 25, 0, 576 } });
		begin(imageModule());
		makeService();
	}
};

TEST_F(OnvifFastStreamServiceTest, AWithdrawnWdrIsNotOffered)
{
	const std::string options = call(sourceBody("GetOptions"), kViewer).body;
	EXPECT_EQ(textAt(options, { "GetOptionsResponse", "ImagingOptions", "WideDynamicRange" }),
		  "<absent>");
	EXPECT_EQ(textAt(options, { "GetOptionsResponse", "ImagingOptions", "Brightness", "Max" }),
		  "100");
	for (const char *wdr : { "<tt:Mode>ON</tt:Mode>", "<tt:Level>70</tt:Level>" }) {
		SCOPED_TRACE(wdr);
		const Response set = call(setBody(std::string("<tt:WideDynamicRange>") + wdr
						  + "</tt:WideDynamicRange>"));
		EXPECT_EQ(subcodeOf(set), "ter:SettingsInvalid");
	}
	EXPECT_TRUE(setsOf(2369).empty()) << "a level whose group is not offered";
}
