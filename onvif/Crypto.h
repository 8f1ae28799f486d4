// Digests, Base64 and random bytes from OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace onvif {

enum class Digest { sha1, md5, sha256 };

/// The raw digest of \a data.
std::string digestOf(Digest digest, std::string_view data);

/// Lower-case hexadecimal of \a bytes.
std::string toHex(std::string_view bytes);

std::string base64Encode(std::string_view bytes);
/// The bytes of a Base64 text (blanks between groups allowed); nothing when it
/// is not Base64.
std::optional<std::string> base64Decode(std::string_view text);

/// Whether \a a and \a b hold the same bytes, in a time that does not depend on
/// where they differ.
bool sameBytes(std::string_view a, std::string_view b);

/// \a count bytes from the system's random source; throws when it fails.
std::string randomBytes(std::size_t count);

} // namespace onvif
