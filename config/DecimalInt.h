// Decimal numbers read as atoi reads them, without its undefined overflow.
#pragma once

#include <climits>
#include <cstdlib>

/// The decimal value of \a text as atoi reads it (blanks, a sign, leading digits; no
/// digits give 0); false when that number does not fit in an int, where atoi would
/// wrap it onto another key, id or index.
inline bool decimalInt(const char *text, int &out)
{
	const long long number = std::strtoll(text, nullptr, 10);
	if (number < INT_MIN || number > INT_MAX)
		return false;
	out = static_cast<int>(number);
	return true;
}
