#include "onvif/WsSecurity.h"

#include <optional>

#include "onvif/Crypto.h"
#include "onvif/DateTime.h"
#include "onvif/Namespaces.h"
#include "onvif/Xml.h"

namespace onvif {
namespace {

TokenCheck refused(std::string why)
{
	return { TokenCheck::Kind::refused, nullptr, std::move(why) };
}

const TiXmlElement *usernameToken(const TiXmlElement *header)
{
	if (!header)
		return nullptr;
	const TiXmlElement *security = childElement(*header, ns::wsse, "Security");
	return security ? childElement(*security, ns::wsse, "UsernameToken") : nullptr;
}

/// A password element without a type is a plain-text password.
bool isDigestPassword(const TiXmlElement &password)
{
	const char *type = password.Attribute("Type");
	return type && std::string_view(type) == ns::passwordDigest;
}

} // namespace

std::string passwordDigest(std::string_view nonce, std::string_view created,
			   std::string_view password)
{
	std::string input(nonce);
	input.append(created);
	input.append(password);
	return base64Encode(digestOf(Digest::sha1, input));
}

TokenCheck checkUsernameToken(const TiXmlElement *header, const UserList &users,
			      ReplayCache &nonces, std::int64_t now)
{
	const TiXmlElement *token = usernameToken(header);
	if (!token)
		return {};
	const TiXmlElement *password = childElement(*token, ns::wsse, "Password");
	if (!password || !isDigestPassword(*password))
		return refused("not a password digest");
	const std::string_view nonceText = childText(*token, ns::wsse, "Nonce");
	const std::optional<std::string> nonce = base64Decode(nonceText);
	if (nonceText.empty() || !nonce)
		return refused("no Base64 nonce");
	if (nonce->size() > kMaxNonceBytes)
		return refused("the nonce is longer than " + std::to_string(kMaxNonceBytes)
			       + " bytes");
	const std::string_view created = childText(*token, ns::wsu, "Created");
	const std::optional<std::int64_t> createdAt = parseDateTime(created);
	if (!createdAt)
		return refused("no Created time");
	if (*createdAt > now + kCreatedSkewSeconds || *createdAt < now - kCreatedSkewSeconds)
		return refused("Created is more than 5 minutes off the clock");
	const User *user = findUser(users, childText(*token, ns::wsse, "Username"));
	const std::optional<std::string> sent = base64Decode(elementText(*password));
	const std::string expected = user
		? digestOf(Digest::sha1, *nonce + std::string(created) + user->password)
		: std::string();
	if (!user || !sent || !sameBytes(*sent, expected))
		return refused("wrong user or password");
	if (!nonces.admit("token:" + base64Encode(*nonce), now))
		return refused("nonce seen before");
	return { TokenCheck::Kind::accepted, user, {} };
}

} // namespace onvif
