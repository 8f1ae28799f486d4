#include "onvif/HttpDigest.h"

#include <cctype>
#include <optional>

#include "onvif/Crypto.h"

namespace onvif {
namespace {

constexpr std::size_t kSecretBytes = 32;
constexpr std::size_t kNonceMacBytes = 16;
constexpr std::size_t kTimeBytes = 8;

std::string lowerCase(std::string_view text)
{
	std::string out(text);
	for (char &c : out)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return out;
}

void skipBlanks(std::string_view &text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
}

/// Reads a quoted string (backslash escapes) or a token from the front of \a text.
std::optional<std::string> takeValue(std::string_view &text)
{
	std::string value;
	if (text.empty() || text.front() != '"') {
		const std::size_t end = text.find_first_of(", \t");
		value = std::string(text.substr(0, end));
		text.remove_prefix(end == std::string_view::npos ? text.size() : end);
		return value;
	}
	for (std::size_t i = 1; i < text.size(); ++i) {
		if (text[i] == '\\' && i + 1 < text.size()) {
			value += text[++i];
		} else if (text[i] == '"') {
			text.remove_prefix(i + 1);
			return value;
		} else {
			value += text[i];
		}
	}
	return std::nullopt;
}

std::optional<Digest> algorithmNamed(const std::map<std::string, std::string> &params)
{
	const auto found = params.find("algorithm");
	if (found == params.end() || lowerCase(found->second) == "md5")
		return Digest::md5;
	if (lowerCase(found->second) == "sha-256")
		return Digest::sha256;
	return std::nullopt;
}

std::string valueOf(const std::map<std::string, std::string> &params, const std::string &name)
{
	const auto found = params.find(name);
	return found == params.end() ? std::string() : found->second;
}

/// The value of a lower-case hexadecimal digit; -1 for any other character.
int lowerHexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

bool isNonceCount(std::string_view nc)
{
	if (nc.size() != 8)
		return false;
	for (const char c : nc)
		if (!std::isxdigit(static_cast<unsigned char>(c)))
			return false;
	return true;
}

std::string timeBytes(std::int64_t issued)
{
	std::string bytes(kTimeBytes, '\0');
	auto value = static_cast<std::uint64_t>(issued);
	for (std::size_t i = kTimeBytes; i > 0; --i, value >>= 8)
		bytes[i - 1] = static_cast<char>(value & 0xff);
	return bytes;
}

DigestCheck notAccepted(DigestCheck::Kind kind, std::string why)
{
	return { kind, nullptr, std::move(why) };
}

} // namespace

std::map<std::string, std::string> digestParameters(std::string_view authorization)
{
	std::map<std::string, std::string> params;
	skipBlanks(authorization);
	if (lowerCase(authorization.substr(0, 7)) != "digest ")
		return {};
	authorization.remove_prefix(7);
	while (true) {
		skipBlanks(authorization);
		const std::size_t equals = authorization.find('=');
		if (equals == std::string_view::npos || equals == 0)
			return {};
		std::string name = lowerCase(authorization.substr(0, equals));
		authorization.remove_prefix(equals + 1);
		const std::optional<std::string> value = takeValue(authorization);
		if (!value || params.count(name) != 0)
			return {};
		params.emplace(std::move(name), *value);
		skipBlanks(authorization);
		if (authorization.empty())
			return params;
		if (authorization.front() != ',')
			return {};
		authorization.remove_prefix(1);
	}
}

HttpDigest::HttpDigest(std::string realm)
	: m_realm(std::move(realm)), m_secret(randomBytes(kSecretBytes))
{
}

std::vector<std::string> HttpDigest::challenges(std::int64_t now, bool stale) const
{
	const std::string common = "Digest realm=\"" + m_realm + "\", qop=\"auth\", nonce=\""
		+ nonceAt(now) + "\"" + (stale ? ", stale=true" : "");
	return { common + ", algorithm=SHA-256", common + ", algorithm=MD5" };
}

std::string HttpDigest::expectedResponse(const std::map<std::string, std::string> &params,
					 std::string_view method, std::string_view password)
{
	const Digest digest = algorithmNamed(params).value_or(Digest::md5);
	const auto hash
		= [digest](const std::string &text) { return toHex(digestOf(digest, text)); };
	const std::string ha1 = hash(valueOf(params, "username") + ":" + valueOf(params, "realm")
				     + ":" + std::string(password));
	const std::string ha2 = hash(std::string(method) + ":" + valueOf(params, "uri"));
	return hash(ha1 + ":" + valueOf(params, "nonce") + ":" + valueOf(params, "nc") + ":"
		    + valueOf(params, "cnonce") + ":" + valueOf(params, "qop") + ":" + ha2);
}

DigestCheck HttpDigest::check(std::string_view authorization, std::string_view method,
			      std::string_view uri, const UserList &users, ReplayCache &replays,
			      std::int64_t now) const
{
	if (authorization.empty())
		return {};
	const std::map<std::string, std::string> params = digestParameters(authorization);
	if (params.empty() || !algorithmNamed(params))
		return notAccepted(DigestCheck::Kind::refused, "not a digest header");
	if (valueOf(params, "qop") != "auth" || !isNonceCount(valueOf(params, "nc"))
	    || valueOf(params, "cnonce").empty())
		return notAccepted(DigestCheck::Kind::refused, "not qop=auth with nc and cnonce");
	if (valueOf(params, "realm") != m_realm || valueOf(params, "uri") != uri)
		return notAccepted(DigestCheck::Kind::refused, "another realm or uri");
	const std::string nonce = valueOf(params, "nonce");
	std::int64_t issued = 0;
	if (!isOwnNonce(nonce, issued))
		return notAccepted(DigestCheck::Kind::refused, "not a nonce of this service");
	if (now - issued > kDigestNonceSeconds || issued > now)
		return notAccepted(DigestCheck::Kind::stale, "the nonce expired");
	const User *user = findUser(users, valueOf(params, "username"));
	const std::string sent = lowerCase(valueOf(params, "response"));
	if (!user || !sameBytes(sent, expectedResponse(params, method, user->password)))
		return notAccepted(DigestCheck::Kind::refused, "wrong user or password");
	if (!replays.admit("digest:" + nonce + ":" + lowerCase(valueOf(params, "nc")), now))
		return notAccepted(DigestCheck::Kind::refused, "nonce count used before");
	return { DigestCheck::Kind::accepted, user, {} };
}

std::string HttpDigest::nonceAt(std::int64_t issued) const
{
	const std::string time = timeBytes(issued);
	return toHex(time)
		+ toHex(digestOf(Digest::sha256, m_secret + time).substr(0, kNonceMacBytes));
}

bool HttpDigest::isOwnNonce(std::string_view nonce, std::int64_t &issued) const
{
	constexpr std::size_t kTimeHex = 2 * kTimeBytes;
	if (nonce.size() != kTimeHex + 2 * kNonceMacBytes)
		return false;
	std::uint64_t value = 0;
	for (const char c : nonce.substr(0, kTimeHex)) {
		const int digit = lowerHexDigit(c);
		if (digit < 0)
			return false;
		value = value << 4 | static_cast<std::uint64_t>(digit);
	}
	issued = static_cast<std::int64_t>(value);
	return sameBytes(nonce, nonceAt(issued));
}

} // namespace onvif
