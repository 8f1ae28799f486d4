// The ONVIF services' security: UsernameToken digests with their clock skew and
// replay rules, HTTP digest, the users file, and the pieces under them.
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "onvif/Crypto.h"
#include "onvif/DateTime.h"
#include "onvif/HttpDigest.h"
#include "onvif/ReplayCache.h"
#include "onvif/Users.h"
#include "onvif/WsSecurity.h"
#include "onvif/Xml.h"
#include "support/DeviceFixture.h"

using namespace onvif;

namespace onvif_security_test {

/// The published example token: nonce, Created, password and digest.
constexpr const char *kNonce = "LKqI6G/AikKCQrN0zqZFlg==";
constexpr const char *kCreated = "2010-09-16T07:50:45Z";
constexpr const char *kPassword = "userpassword";
constexpr const char *kDigest = "tuOSpGlFlIXsozq4HFNeeGeFLEI=";
constexpr std::int64_t kCreatedSeconds = 1284623445;

const UserList kUsers = { { "admin", UserLevel::administrator, kPassword },
			  { "viewer", UserLevel::user, "other" } };

struct TokenParts {
	std::string user = "admin";
	std::string passwordType = "Type=\"http://docs.oasis-open.org/wss/2004/01/"
				   "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\"";
	std::string password = kDigest;
	std::string nonce = kNonce;
	std::string created = kCreated;
};

/// A SOAP header with a UsernameToken of \a parts, prefixes as clients write them.
std::string headerWith(const TokenParts &parts)
{
	return "<s:Header xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
	       "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
	       "oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken><Username>"
		+ parts.user + "</Username><Password " + parts.passwordType + ">" + parts.password
		+ "</Password><Nonce>" + parts.nonce
		+ "</Nonce><wsu:Created xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
		  "oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
		+ parts.created + "</wsu:Created></UsernameToken></Security></s:Header>";
}

TokenCheck::Kind checkToken(const TokenParts &parts, std::int64_t now, ReplayCache &nonces)
{
	const XmlMessage header(headerWith(parts), XmlLimits{});
	return checkUsernameToken(header.root(), kUsers, nonces, now).kind;
}

} // namespace onvif_security_test

using namespace onvif_security_test;

TEST(OnvifSecurityTest, DigestsMatchPublishedVectors)
{
	EXPECT_EQ(passwordDigest(*base64Decode(kNonce), kCreated, kPassword), kDigest);
	// The digest access authentication examples: MD5 and SHA-256.
	std::map<std::string, std::string> params = {
		{ "username", "Mufasa" },
		{ "realm", "http-auth@example.org" },
		{ "nonce", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v" },
		{ "uri", "/dir/index.html" },
		{ "qop", "auth" },
		{ "nc", "00000001" },
		{ "cnonce", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ" },
	};
	EXPECT_EQ(HttpDigest::expectedResponse(params, "GET", "Circle of Life"),
		  "8ca523f5e9506fed4657c9700eebdbec");
	params["algorithm"] = "SHA-256";
	EXPECT_EQ(HttpDigest::expectedResponse(params, "GET", "Circle of Life"),
		  "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

TEST(OnvifSecurityTest, UsernameTokensPassOnlyWithADigestCreatedWithinFiveMinutes)
{
	using Kind = TokenCheck::Kind;
	const auto with = [](auto change) {
		TokenParts parts;
		change(parts);
		return parts;
	};
	const struct {
		const char *name;
		TokenParts parts;
		std::int64_t now;
		Kind kind;
	} cases[] = {
		{ "the example", {}, kCreatedSeconds, Kind::accepted },
		{ "clock 5 minutes ahead", {}, kCreatedSeconds + 300, Kind::accepted },
		{ "clock 5 minutes behind", {}, kCreatedSeconds - 300, Kind::accepted },
		{ "clock ahead by one more second", {}, kCreatedSeconds + 301, Kind::refused },
		{ "clock behind by one more second", {}, kCreatedSeconds - 301, Kind::refused },
		{ "a plain-text password", with([](TokenParts &p) {
			  p.passwordType
				  = "Type=\"http://docs.oasis-open.org/wss/2004/01/"
				    "oasis-200401-wss-username-token-profile-1.0#PasswordText\"";
			  p.password = kPassword;
		  }),
		  kCreatedSeconds, Kind::refused },
		{ "a password without type is plain text",
		  with([](TokenParts &p) { p.passwordType = ""; }), kCreatedSeconds,
		  Kind::refused },
		{ "another user's password", with([](TokenParts &p) { p.user = "viewer"; }),
		  kCreatedSeconds, Kind::refused },
		{ "an unknown user", with([](TokenParts &p) { p.user = "nobody"; }),
		  kCreatedSeconds, Kind::refused },
		{ "another nonce",
		  with([](TokenParts &p) { p.nonce = "AAAAAAAAAAAAAAAAAAAAAA=="; }),
		  kCreatedSeconds, Kind::refused },
		{ "a nonce that is no Base64", with([](TokenParts &p) { p.nonce = "%%%"; }),
		  kCreatedSeconds, Kind::refused },
		{ "no nonce", with([](TokenParts &p) { p.nonce = ""; }), kCreatedSeconds,
		  Kind::refused },
		{ "a Created that is no time", with([](TokenParts &p) { p.created = "yesterday"; }),
		  kCreatedSeconds, Kind::refused },
		{ "Created with a zone, the same instant",
		  with([](TokenParts &p) { p.created = "2010-09-16T09:50:45+02:00"; }),
		  kCreatedSeconds, Kind::refused }, // the digest covers the text as sent
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ReplayCache nonces(600, 16);
		EXPECT_EQ(checkToken(c.parts, c.now, nonces), c.kind);
	}
	ReplayCache nonces(600, 16);
	EXPECT_EQ(checkUsernameToken(nullptr, kUsers, nonces, kCreatedSeconds).kind, Kind::absent);
}

TEST(OnvifSecurityTest, ATokenIsAcceptedOnceWhileItsNonceIsRemembered)
{
	ReplayCache nonces(600, 16);
	const TokenParts parts;
	EXPECT_EQ(checkToken(parts, kCreatedSeconds, nonces), TokenCheck::Kind::accepted);
	EXPECT_EQ(checkToken(parts, kCreatedSeconds + 1, nonces), TokenCheck::Kind::refused);
	// A wrong password does not use up the nonce of the real one.
	ReplayCache fresh(600, 16);
	TokenParts wrong;
	wrong.password = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
	EXPECT_EQ(checkToken(wrong, kCreatedSeconds, fresh), TokenCheck::Kind::refused);
	EXPECT_EQ(checkToken(parts, kCreatedSeconds, fresh), TokenCheck::Kind::accepted);
}

TEST(OnvifSecurityTest, ANonceLongerThanTheBoundIsRefusedBeforeItIsRecorded)
{
	using Kind = TokenCheck::Kind;
	const struct {
		std::size_t bytes;
		Kind kind;
	} cases[] = { { 16, Kind::accepted },
		      { kMaxNonceBytes, Kind::accepted },
		      { kMaxNonceBytes + 1, Kind::refused },
		      { 47000, Kind::refused } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.bytes);
		const std::string nonce(c.bytes, 'n');
		TokenParts parts;
		parts.nonce = base64Encode(nonce);
		parts.password = passwordDigest(nonce, kCreated, kPassword);
		ReplayCache nonces(600, 16);
		ASSERT_TRUE(nonces.admit("earlier", kCreatedSeconds));
		const XmlMessage header(headerWith(parts), XmlLimits{});
		const TokenCheck check
			= checkUsernameToken(header.root(), kUsers, nonces, kCreatedSeconds);
		EXPECT_EQ(check.kind, c.kind) << check.why;
		EXPECT_EQ(nonces.size(), c.kind == Kind::accepted ? 2u : 1u);
		if (c.kind == Kind::refused) {
			EXPECT_EQ(check.why, "the nonce is longer than 64 bytes");
		}
	}
}

TEST(OnvifSecurityTest, TheReplayCacheForgetsAfterItsTimeAndRefusesWhenFull)
{
	ReplayCache cache(600, 2);
	EXPECT_TRUE(cache.admit("a", 1000));
	EXPECT_FALSE(cache.admit("a", 1599));
	EXPECT_FALSE(cache.admit("a", 1600)) << "still kept when exactly its time has passed";
	EXPECT_TRUE(cache.admit("b", 1100));
	// Full of nonces that have not expired: a new one must not push one out.
	EXPECT_FALSE(cache.admit("c", 1200));
	EXPECT_FALSE(cache.admit("b", 1200));
	EXPECT_TRUE(cache.admit("a", 1601));
	EXPECT_TRUE(cache.admit("c", 1701));
	EXPECT_EQ(cache.size(), 2u);
}

TEST(OnvifSecurityTest, TheReplayCacheForgetsWhatItSawBeforeTheClockWasSetBack)
{
	ReplayCache cache(600, 2);
	EXPECT_TRUE(cache.admit("a", 100000));
	// The clock is set back an hour: no request of the time "a" was seen at passes now.
	EXPECT_TRUE(cache.admit("b", 96400));
	EXPECT_FALSE(cache.admit("b", 96500));
	EXPECT_TRUE(cache.admit("c", 97001)) << "b has expired, a is no longer in reach";
	EXPECT_EQ(cache.size(), 1u);
	// Set back by less than its time, a nonce is kept until its time has passed.
	EXPECT_FALSE(cache.admit("c", 96500));
	EXPECT_TRUE(cache.admit("d", 97601));
}

TEST(OnvifSecurityTest, HttpDigestAcceptsOnlyAFreshOwnNonceForTheRequestedUri)
{
	const HttpDigest digest("realm");
	constexpr std::int64_t kIssued = 5000;
	const std::vector<std::string> challenges = digest.challenges(kIssued, false);
	ASSERT_EQ(challenges.size(), 2u);
	EXPECT_NE(challenges[0].find("algorithm=SHA-256"), std::string::npos);
	EXPECT_NE(challenges[1].find("algorithm=MD5"), std::string::npos);
	const std::string nonce = digestParameters(challenges[0])["nonce"];

	using Kind = DigestCheck::Kind;
	const struct {
		const char *name;
		std::string algorithm;
		std::string nonce;
		std::string uri;
		std::string password;
		std::string qop;
		std::int64_t now;
		Kind kind;
	} cases[] = {
		{ "SHA-256", "SHA-256", nonce, "/onvif/x", "secret", "auth", kIssued,
		  Kind::accepted },
		{ "MD5", "MD5", nonce, "/onvif/x", "secret", "auth", kIssued + 300,
		  Kind::accepted },
		{ "an expired nonce", "MD5", nonce, "/onvif/x", "secret", "auth", kIssued + 301,
		  Kind::stale },
		{ "a nonce of the future", "MD5", nonce, "/onvif/x", "secret", "auth", kIssued - 1,
		  Kind::stale },
		{ "a made-up nonce", "MD5", "00000000000013880123456789abcdef0123456789abcdef",
		  "/onvif/x", "secret", "auth", kIssued, Kind::refused },
		{ "another uri", "MD5", nonce, "/onvif/y", "secret", "auth", kIssued,
		  Kind::refused },
		{ "a wrong password", "SHA-256", nonce, "/onvif/x", "guess", "auth", kIssued,
		  Kind::refused },
		{ "no qop", "MD5", nonce, "/onvif/x", "secret", "", kIssued, Kind::refused },
		{ "an unknown algorithm", "SHA-512", nonce, "/onvif/x", "secret", "auth", kIssued,
		  Kind::refused },
	};
	const UserList users = { { "op", UserLevel::operator_, "secret" } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::map<std::string, std::string> params
			= { { "username", "op" }, { "realm", "realm" },
			    { "nonce", c.nonce }, { "uri", "/onvif/x" },
			    { "qop", c.qop },	  { "nc", "00000001" },
			    { "cnonce", "abc" },  { "algorithm", c.algorithm } };
		const std::string response
			= HttpDigest::expectedResponse(params, "POST", c.password);
		std::string header = "Digest username=\"op\", realm=\"realm\", nonce=\"" + c.nonce
			+ "\", uri=\"" + c.uri + "\", algorithm=" + c.algorithm
			+ ", nc=00000001, cnonce=\"abc\", response=\"" + response + "\"";
		if (!c.qop.empty())
			header += ", qop=" + c.qop;
		ReplayCache replays(600, 16);
		const DigestCheck check
			= digest.check(header, "POST", "/onvif/x", users, replays, c.now);
		EXPECT_EQ(check.kind, c.kind) << check.why;
		if (c.kind == Kind::accepted) {
			EXPECT_EQ(check.user->name, "op");
			EXPECT_EQ(digest.check(header, "POST", "/onvif/x", users, replays, c.now)
					  .kind,
				  Kind::refused)
				<< "the same nonce count twice";
		}
	}
}

TEST(OnvifSecurityTest, DigestHeadersParseIntoTheirParameters)
{
	EXPECT_EQ(digestParameters("Digest a=1, B=\"x, \\\"y\\\"\",c=\"\""),
		  (std::map<std::string, std::string>{
			  { "a", "1" }, { "b", "x, \"y\"" }, { "c", "" } }));
	for (const char *bad : { "Basic a=1", "Digest", "Digest a", "Digest a=\"open",
				 "Digest a=1 b=2", "Digest a=1, a=2", "Digest =1" }) {
		SCOPED_TRACE(bad);
		EXPECT_TRUE(digestParameters(bad).empty());
	}
}

TEST(OnvifSecurityTest, UsersFilesNameEachUserOnceWithALevelAndAPassword)
{
	UserList users;
	std::string error;
	ASSERT_TRUE(parseUsers("# comment\r\nadmin:Administrator:a:b\n\nop:Operator:x\r\n"
			       "guest:User:y",
			       users, error))
		<< error;
	ASSERT_EQ(users.size(), 3u);
	EXPECT_EQ(users[0].password, "a:b");
	EXPECT_EQ(users[1].level, UserLevel::operator_);
	EXPECT_EQ(users[2].level, UserLevel::user);
	EXPECT_EQ(findUser(users, "op"), &users[1]);
	EXPECT_EQ(findUser(users, "Op"), nullptr);
	for (const char *marked :
	     { "\xEF\xBB\xBF"
	       "admin:Administrator:x\n",
	       "\xEF\xBB\xBF# NAME:LEVEL:PASSWORD\r\nadmin:Administrator:x\r\n" }) {
		SCOPED_TRACE(marked);
		UserList read;
		ASSERT_TRUE(parseUsers(marked, read, error)) << error;
		EXPECT_NE(findUser(read, "admin"), nullptr)
			<< "a byte-order mark is no part of a name";
	}

	const struct {
		const char *text;
		const char *error;
	} bad[] = {
		{ "", "no users" },
		{ "# only a comment\n", "no users" },
		{ "admin:Administrator", "line 1: not NAME:LEVEL:PASSWORD" },
		{ "a:User:x\nadmin:Root:x",
		  "line 2: the level is not Administrator, Operator or User" },
		{ "admin:administrator:x",
		  "line 1: the level is not Administrator, Operator or User" },
		{ ":User:x", "line 1: the name is empty or holds a blank" },
		{ "my user:User:x", "line 1: the name is empty or holds a blank" },
		{ "admin:User:", "line 1: the password is empty" },
		{ "a:User:x\na:Operator:y", "line 2: the user a is given twice" },
	};
	for (const auto &c : bad) {
		SCOPED_TRACE(c.text);
		UserList kept = users;
		EXPECT_FALSE(parseUsers(c.text, kept, error));
		EXPECT_EQ(error, c.error);
		EXPECT_EQ(kept.size(), 3u) << "a refused text leaves the list";
	}
}

class OnvifUsersFileTest : public DeviceFixture
{
};

TEST_F(OnvifUsersFileTest, OnlyAFileOfItsOwnerAloneIsRead)
{
	const std::string path = hostDir() + "/users";
	std::ofstream(path) << "admin:Administrator:secret\n";
	const struct {
		mode_t mode;
		bool ok;
	} cases[] = { { 0600, true },  { 0400, true },	{ 0640, false },
		      { 0604, false }, { 0620, false }, { 0602, false } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mode);
		ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
		UserList users;
		std::string error;
		EXPECT_EQ(readUsersFile(path, users, error), c.ok) << error;
		EXPECT_EQ(users.size(), c.ok ? 1u : 0u);
	}
	UserList users;
	std::string error;
	EXPECT_FALSE(readUsersFile(hostDir(), users, error));
	EXPECT_EQ(error, hostDir() + ": not a regular file");
	EXPECT_FALSE(readUsersFile(hostDir() + "/missing", users, error));
}

TEST(OnvifSecurityTest, DateTimesReadAsTheirInstant)
{
	const struct {
		const char *text;
		std::optional<std::int64_t> seconds;
	} cases[] = {
		{ "1970-01-01T00:00:00Z", 0 },
		{ "2010-09-16T07:50:45Z", kCreatedSeconds },
		{ "2010-09-16T07:50:45.123Z", kCreatedSeconds },
		{ "2010-09-16T07:50:45", kCreatedSeconds },
		{ "2010-09-16T09:50:45+02:00", kCreatedSeconds },
		{ "2010-09-16T05:50:45-02:00", kCreatedSeconds },
		{ "2024-02-29T12:00:00Z", 1709208000 },
		{ "2023-02-29T12:00:00Z", std::nullopt },
		{ "2010-09-16T24:00:00Z", std::nullopt },
		{ "2010-09-16 07:50:45Z", std::nullopt },
		{ "2010-09-16T07:50:45.Z", std::nullopt },
		{ "2010-09-16T07:50:45+2:00", std::nullopt },
		{ "2010-09-16T07:50:45Zjunk", std::nullopt },
		{ "2010-9-16T07:50:45Z", std::nullopt },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(parseDateTime(c.text), c.seconds);
	}
	const CalendarTime t = calendarOf(kCreatedSeconds);
	EXPECT_EQ((std::array<int, 6>{ t.year, t.month, t.day, t.hour, t.minute, t.second }),
		  (std::array<int, 6>{ 2010, 9, 16, 7, 50, 45 }));
}

TEST(OnvifSecurityTest, Base64DecodesOnlyWholeGroups)
{
	const struct {
		const char *text;
		std::optional<std::string> bytes;
	} cases[] = {
		{ "", "" },
		{ "QQ==", "A" },
		{ "QUI=", "AB" },
		{ "QUJD", "ABC" },
		{ "QUJD\r\nREVG", "ABCDEF" },
		{ "QUJ", std::nullopt },
		{ "QU!D", std::nullopt },
		{ "====", std::nullopt },
		{ "Q===", std::nullopt },
		{ "=QUJ", std::nullopt },
		{ "Q=Q=", std::nullopt },
		{ "QQ==QUJD", std::nullopt },
		{ "QUJD----", std::nullopt },
		{ "QUJD====", std::nullopt },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(base64Decode(c.text), c.bytes);
	}
	EXPECT_EQ(base64Encode("ABCDE"), "QUJDREU=");
	EXPECT_TRUE(sameBytes("abc", "abc"));
	EXPECT_FALSE(sameBytes("abc", "abd"));
	EXPECT_FALSE(sameBytes("abc", "ab"));
}
