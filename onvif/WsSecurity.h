// WS-Security UsernameToken with a password digest: Base64(SHA-1(nonce +
// created + password)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tinyxml.h>

#include "onvif/ReplayCache.h"
#include "onvif/Users.h"

namespace onvif {

/// How far Created may lie from the service's clock.
inline constexpr std::int64_t kCreatedSkewSeconds = std::int64_t{ 5 } * 60;

/// The longest nonce a token may carry, in bytes (clients send 16 to 20): each
/// accepted one is remembered for a while.
inline constexpr std::size_t kMaxNonceBytes = 64;

/// What the Security header of a request says about its sender.
struct TokenCheck {
	enum class Kind { absent, accepted, refused } kind = Kind::absent;
	const User *user = nullptr; ///< the sender, when accepted
	std::string why; ///< for the trace, when refused
};

/// Checks the UsernameToken of the SOAP \a header (null: absent) against
/// \a users at \a now: a digest password only, a nonce of at most kMaxNonceBytes,
/// Created within the skew, a nonce not in \a nonces (recorded there once the
/// token is accepted).
TokenCheck checkUsernameToken(const TiXmlElement *header, const UserList &users,
			      ReplayCache &nonces, std::int64_t now);

/// The Base64 digest a client sends for \a nonce (raw bytes), \a created and
/// \a password.
std::string passwordDigest(std::string_view nonce, std::string_view created,
			   std::string_view password);

} // namespace onvif
