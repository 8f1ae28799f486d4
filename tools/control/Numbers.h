// Strict parsing of the numbers and times given to sensorctl.
#pragma once

#include <string>

/// Parses the whole of \a text as a decimal integer within [min, max].
bool parseInteger(const std::string &text, long long min, long long max, long long &out);

/// As parseInteger, for a value that fits an int.
bool parseInt(const std::string &text, int min, int max, int &out);

/// Parses "H:MM" or "HH:MM" (0:00 to 23:59).
bool parseClock(const std::string &text, int &hour, int &minute);
