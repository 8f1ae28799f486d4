/*
 * The parsers accept a text only as a whole and write their outputs only on success; parseInt and
 * parseClock both rest on parseInteger.
 */
#include "tools/control/Numbers.h"

#include <charconv>

bool parseInteger(const std::string &text, long long min, long long max, long long &out)
{
	long long value = 0;
	const char *first = text.data();
	const char *last = first + text.size();
	auto [end, error] = std::from_chars(first, last, value);
	// Comparing end with last refuses trailing text such as "12x". std::from_chars itself takes a
	// minus sign but no plus or leading space.
	if (text.empty() || error != std::errc() || end != last || value < min || value > max)
		return false;
	out = value;
	return true;
}

bool parseInt(const std::string &text, int min, int max, int &out)
{
	long long value = 0;
	if (!parseInteger(text, min, max, value))
		return false;
	out = static_cast<int>(value);
	return true;
}

bool parseClock(const std::string &text, int &hour, int &minute)
{
	std::size_t colon = text.find(':');
	// "7:05" has its colon at 1 and size 4, so exactly two minute characters are required.
	if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3)
		return false;
	int h = 0;
	int m = 0;
	if (!parseInt(text.substr(0, colon), 0, 23, h)
	    || !parseInt(text.substr(colon + 1), 0, 59, m))
		return false;
	hour = h;
	minute = m;
	return true;
}
