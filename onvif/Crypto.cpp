#include "onvif/Crypto.h"

#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace onvif {
namespace {

const EVP_MD *algorithm(Digest digest)
{
	switch (digest) {
	case Digest::sha1:
		return EVP_sha1();
	case Digest::md5:
		return EVP_md5();
	case Digest::sha256:
		break;
	}
	return EVP_sha256();
}

bool isBase64Blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Whether \a text (no blanks, whole groups) holds alphabet characters, then at
/// most two '='. EVP_DecodeBlock reads '=' anywhere as zero bits and drops
/// trailing '-', so it cannot tell.
bool isBase64(std::string_view text)
{
	static constexpr std::string_view kAlphabet
		= "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	const std::size_t data = text.find_last_not_of('=') + 1;
	return text.size() - data <= 2
		&& text.substr(0, data).find_first_not_of(kAlphabet) == std::string_view::npos;
}

} // namespace

std::string digestOf(Digest digest, std::string_view data)
{
	unsigned char out[EVP_MAX_MD_SIZE];
	unsigned int length = 0;
	if (EVP_Digest(data.data(), data.size(), out, &length, algorithm(digest), nullptr) != 1)
		throw std::runtime_error("digest failed");
	return std::string(reinterpret_cast<const char *>(out), length);
}

std::string toHex(std::string_view bytes)
{
	static constexpr char kDigits[] = "0123456789abcdef";
	std::string hex;
	hex.reserve(bytes.size() * 2);
	for (const char c : bytes) {
		const auto byte = static_cast<unsigned char>(c);
		hex += kDigits[byte >> 4];
		hex += kDigits[byte & 0x0f];
	}
	return hex;
}

std::string base64Encode(std::string_view bytes)
{
	std::string text(4 * ((bytes.size() + 2) / 3), '\0');
	const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
					   reinterpret_cast<const unsigned char *>(bytes.data()),
					   static_cast<int>(bytes.size()));
	text.resize(static_cast<std::size_t>(length));
	return text;
}

std::optional<std::string> base64Decode(std::string_view text)
{
	std::string compact;
	for (const char c : text)
		if (!isBase64Blank(c))
			compact += c;
	if (compact.size() % 4 != 0 || !isBase64(compact))
		return std::nullopt;
	std::string bytes(compact.size() / 4 * 3, '\0');
	const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
					   reinterpret_cast<const unsigned char *>(compact.data()),
					   static_cast<int>(compact.size()));
	if (length < 0)
		return std::nullopt;
	// EVP_DecodeBlock counts the padding as zero bytes.
	std::size_t padding = 0;
	for (std::size_t i = compact.size(); i > 0 && compact[i - 1] == '=' && padding < 2; --i)
		++padding;
	bytes.resize(static_cast<std::size_t>(length) - padding);
	return bytes;
}

bool sameBytes(std::string_view a, std::string_view b)
{
	return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomBytes(std::size_t count)
{
	std::string bytes(count, '\0');
	if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count))
	    != 1)
		throw std::runtime_error("no random bytes");
	return bytes;
}

} // namespace onvif
