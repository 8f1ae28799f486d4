// Texts built by repetition.
#pragma once

#include <string>

/// \a piece, \a times over.
inline std::string repeated(const std::string &piece, int times)
{
	std::string text;
	for (int i = 0; i < times; ++i)
		text += piece;
	return text;
}
