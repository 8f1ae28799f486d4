// Calendar time in seconds since 1970 (UTC) and its xs:dateTime text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace onvif {

/// The UTC calendar fields of an instant.
struct CalendarTime {
	int year = 1970;
	int month = 1;
	int day = 1;
	int hour = 0;
	int minute = 0;
	int second = 0;
};

CalendarTime calendarOf(std::int64_t seconds);

/// Seconds since 1970 of an xs:dateTime text ("2024-05-01T12:30:00Z", fractions
/// and a "+hh:mm" offset allowed; no zone reads as UTC); nothing when malformed.
std::optional<std::int64_t> parseDateTime(std::string_view text);

} // namespace onvif
