#include "onvif/DateTime.h"

#include <chrono>

namespace onvif {
namespace {

/// Reads exactly \a width digits at \a at into \a out.
bool digits(std::string_view text, std::size_t at, std::size_t width, int &out)
{
	if (at + width > text.size())
		return false;
	out = 0;
	for (std::size_t i = at; i < at + width; ++i) {
		if (text[i] < '0' || text[i] > '9')
			return false;
		out = out * 10 + (text[i] - '0');
	}
	return true;
}

bool charAt(std::string_view text, std::size_t at, char c)
{
	return at < text.size() && text[at] == c;
}

/// The zone offset in seconds of the text after the time of day; nothing when
/// it is malformed.
std::optional<int> zoneOffset(std::string_view zone)
{
	if (zone.empty())
		return 0;
	if (zone == "Z")
		return 0;
	int hours = 0;
	int minutes = 0;
	if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, hours)
	    || zone[3] != ':' || !digits(zone, 4, 2, minutes) || hours > 14 || minutes > 59)
		return std::nullopt;
	const int offset = (hours * 60 + minutes) * 60;
	return zone[0] == '+' ? offset : -offset;
}

} // namespace

CalendarTime calendarOf(std::int64_t seconds)
{
	using namespace std::chrono;
	const sys_seconds instant{ std::chrono::seconds(seconds) };
	const sys_days day = floor<days>(instant);
	const year_month_day date{ day };
	const hh_mm_ss<std::chrono::seconds> time{ instant - day };
	return { static_cast<int>(date.year()),
		 static_cast<int>(static_cast<unsigned>(date.month())),
		 static_cast<int>(static_cast<unsigned>(date.day())),
		 static_cast<int>(time.hours().count()),
		 static_cast<int>(time.minutes().count()),
		 static_cast<int>(time.seconds().count()) };
}

std::optional<std::int64_t> parseDateTime(std::string_view text)
{
	CalendarTime t;
	if (!digits(text, 0, 4, t.year) || !charAt(text, 4, '-') || !digits(text, 5, 2, t.month)
	    || !charAt(text, 7, '-') || !digits(text, 8, 2, t.day) || !charAt(text, 10, 'T')
	    || !digits(text, 11, 2, t.hour) || !charAt(text, 13, ':')
	    || !digits(text, 14, 2, t.minute) || !charAt(text, 16, ':')
	    || !digits(text, 17, 2, t.second))
		return std::nullopt;
	std::size_t at = 19;
	if (charAt(text, at, '.')) {
		const std::size_t first = ++at;
		while (at < text.size() && text[at] >= '0' && text[at] <= '9')
			++at;
		if (at == first)
			return std::nullopt;
	}
	const std::optional<int> offset = zoneOffset(text.substr(at));
	using namespace std::chrono;
	const year_month_day date{ year(t.year), month(static_cast<unsigned>(t.month)),
				   day(static_cast<unsigned>(t.day)) };
	if (!offset || !date.ok() || t.hour > 23 || t.minute > 59 || t.second > 60)
		return std::nullopt;
	const auto midnight = sys_days(date).time_since_epoch();
	const std::int64_t inDay = std::int64_t{ t.hour } * 3600 + std::int64_t{ t.minute } * 60
		+ t.second - *offset;
	return duration_cast<std::chrono::seconds>(midnight).count() + inDay;
}

} // namespace onvif
