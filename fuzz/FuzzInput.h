// Fuzz harness support: reading structured values out of the raw input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzz {

/// Byte that separates the texts of a multi-part input.
constexpr char kSeparator = '\0';

/// Consumes the input from the front: texts up to a separator, then
/// little-endian numbers; an exhausted input reads as zeros.
class InputReader
{
public:
	InputReader(const uint8_t *data, size_t size)
		: m_text(reinterpret_cast<const char *>(data), size)
	{
	}

	/// The bytes up to the next separator (or the end); the separator is consumed.
	std::string text()
	{
		const size_t stop = m_text.find(kSeparator);
		std::string piece(m_text.substr(0, stop));
		m_text.remove_prefix(stop == std::string_view::npos ? m_text.size() : stop + 1);
		return piece;
	}

	/// All bytes left.
	std::string rest()
	{
		std::string piece(m_text);
		m_text = {};
		return piece;
	}

	template <typename T> T number()
	{
		unsigned char bytes[sizeof(T)] = {};
		const size_t n = m_text.size() < sizeof(T) ? m_text.size() : sizeof(T);
		std::memcpy(bytes, m_text.data(), n);
		m_text.remove_prefix(n);
		T value;
		std::memcpy(&value, bytes, sizeof(T));
		return value;
	}

	bool empty() const { return m_text.empty(); }

private:
	std::string_view m_text;
};

} // namespace fuzz
