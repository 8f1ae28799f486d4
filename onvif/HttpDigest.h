// HTTP digest access authentication (SHA-256 and MD5, qop=auth) for clients
// that send no WS-Security token.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "onvif/ReplayCache.h"
#include "onvif/Users.h"

namespace onvif {

/// How long a server nonce is good for.
inline constexpr std::int64_t kDigestNonceSeconds = std::int64_t{ 5 } * 60;

/// The parameters of an "Authorization: Digest ..." header, names in lower case;
/// empty when the header is no digest header or does not parse.
std::map<std::string, std::string> digestParameters(std::string_view authorization);

/// What an Authorization header says about its sender.
struct DigestCheck {
	enum class Kind { absent, accepted, stale, refused } kind = Kind::absent;
	const User *user = nullptr; ///< the sender, when accepted
	std::string why; ///< for the trace, when not accepted
};

class HttpDigest
{
public:
	/// Server nonces are signed with a secret of this object's own.
	explicit HttpDigest(std::string realm);

	/// The WWW-Authenticate values of a 401 at \a now: SHA-256 first, then MD5;
	/// \a stale marks a nonce that expired.
	std::vector<std::string> challenges(std::int64_t now, bool stale) const;

	/// Checks \a authorization (empty: absent) for a request of \a method on
	/// \a uri; a nonce count used before with the same nonce is a replay.
	DigestCheck check(std::string_view authorization, std::string_view method,
			  std::string_view uri, const UserList &users, ReplayCache &replays,
			  std::int64_t now) const;

	/// The response a client computes (lower-case hexadecimal), for \a params
	/// with username, realm, nonce, uri, nc, cnonce, qop and algorithm.
	static std::string expectedResponse(const std::map<std::string, std::string> &params,
					    std::string_view method, std::string_view password);

private:
	std::string nonceAt(std::int64_t issued) const;
	/// Whether \a nonce is one of this object's; \a issued gets its time.
	bool isOwnNonce(std::string_view nonce, std::int64_t &issued) const;

	std::string m_realm;
	std::string m_secret;
};

} // namespace onvif
