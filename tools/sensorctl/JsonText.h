// JSON as one line of text: the --json results and the web server's answers and events.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

/// \a value on one line; bytes that are not UTF-8 (a style or an ISP text
/// may hold them) are replaced rather than thrown at.
inline std::string jsonText(const nlohmann::ordered_json &value)
{
	return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
