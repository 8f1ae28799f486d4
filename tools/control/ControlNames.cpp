/*
 * Translates keys to control names and text back to keys through the rows of kKeyCmdTable. The
 * name list is built once in table order, so a position in it is also a row number, and both
 * directions depend on that match.
 */
#include "tools/control/ControlNames.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "controller/KeyCmdMap.h"
#include "tools/control/Numbers.h"

namespace {

constexpr const char *kKeyPrefix = "KEY_";
constexpr const char *kNumberedPrefix = "key_";

std::string nameOfRow(const keycmd &row)
{
	std::string name = row.key_name;
	if (name.starts_with(kKeyPrefix))
		name.erase(0, std::char_traits<char>::length(kKeyPrefix));
	// The unsigned char parameter matters: std::tolower is undefined for a negative char.
	std::transform(name.begin(), name.end(), name.begin(),
		       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return name;
}

const keycmd *rowOfKey(int key)
{
	const keycmd *end = kKeyCmdTable + kKeyCmdRows;
	const keycmd *row = std::find_if(kKeyCmdTable, end, [key](const keycmd &r) {
		return r.key == static_cast<u32>(key);
	});
	return row == end ? nullptr : row;
}

} // namespace

const std::vector<std::string> &controlNames()
{
	static const std::vector<std::string> names = [] {
		std::vector<std::string> all;
		for (const keycmd &row : kKeyCmdTable)
			all.push_back(nameOfRow(row));
		return all;
	}();
	return names;
}

std::string controlName(int key)
{
	const keycmd *row = rowOfKey(key);
	return row ? controlNames()[static_cast<std::size_t>(row - kKeyCmdTable)]
		   : kNumberedPrefix + std::to_string(key);
}

std::optional<int> controlKey(const std::string &text)
{
	long long number = 0;
	// "key_50" and "50" both end up as the digits "50" and give key 50. Text that is no number,
	// even with the prefix, goes on to the name search unchanged.
	std::string digits = text.starts_with(kNumberedPrefix)
		? text.substr(std::char_traits<char>::length(kNumberedPrefix))
		: text;
	if (parseInteger(digits, INT_MIN, INT_MAX, number))
		return static_cast<int>(number);
	const std::vector<std::string> &names = controlNames();
	// If two rows share a name, the earlier row's key is returned.
	auto at = std::find(names.begin(), names.end(), text);
	if (at == names.end())
		return std::nullopt;
	return static_cast<int>(kKeyCmdTable[at - names.begin()].key);
}
