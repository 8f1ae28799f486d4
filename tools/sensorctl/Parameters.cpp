/*
 * Turns the text of a set or get command into keys and values for the controller, and its answers
 * back into text and JSON. For a set, one position moves through the text: each item reader starts
 * at it and leaves it just past what it consumed, and the collected values are applied together at
 * the end. A get takes one of two paths, a parenthesised list read in a single controller call or
 * separate items read one by one. Text that cannot be parsed ends in a CommandError.
 */
#include "tools/sensorctl/Parameters.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "controller/ISensorController.h"
#include "tools/control/ControlNames.h"
#include "tools/control/Controls.h"
#include "tools/control/Numbers.h"
#include "tools/control/StyleControls.h"

namespace {

constexpr const char *kSeparators = " \t,";

bool isSeparator(char c)
{
	return std::strchr(kSeparators, c) != nullptr;
}

std::optional<int> parseInt32(const std::string &text)
{
	long long number = 0;
	if (!parseInteger(text, INT_MIN, INT_MAX, number))
		return std::nullopt;
	// The bounds given to parseInteger are those of int, so the cast loses nothing.
	return static_cast<int>(number);
}

bool sameLabel(const std::string &a, const std::string &b)
{
	// The size test comes first because std::equal takes no end for b and would read past a
	// shorter one.
	return a.size() == b.size()
		&& std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
			   // std::tolower is undefined for negative values, which a plain char can hold, hence
			   // the casts.
			   return std::tolower(static_cast<unsigned char>(x))
				   == std::tolower(static_cast<unsigned char>(y));
		   });
}

/// The value of \a word for \a key: a 32-bit integer or an option label of its control.
int valueFor(Context &context, int key, const std::string &word)
{
	// A number wins over a label: a word such as "10" is taken as the value itself, even if an
	// option is labelled "10".
	if (std::optional<int> number = parseInt32(word))
		return *number;
	std::vector<StyleTab> tabs = readStyleTabs(context.controller.getUIStyleFile());
	const StyleControl *control = findControl(tabs, key);
	std::string labels;
	if (control) {
		for (const StyleOption &option : control->options) {
			// A matching label whose index is not a 32-bit number does not end the search; it is
			// listed in the error text like the others.
			if (sameLabel(option.label, word))
				if (std::optional<int> index = parseInt32(option.index))
					return *index;
			labels += (labels.empty() ? "" : ", ") + option.label;
		}
	}
	throw CommandError(
		"\"" + word + "\" is not a 32-bit whole number"
		+ (labels.empty() ? ""
				  : " or an option of " + controlName(key) + " (" + labels + ")"));
}

/// Reads the text of an item from \a pos up to a separator; a quoted part runs to its quote.
std::string readWord(const std::string &text, std::size_t &pos)
{
	std::string word;
	while (pos < text.size() && !isSeparator(text[pos])) {
		// Quoted and bare parts join into one word, so "a b"c gives a bc; only inside quotes can a
		// blank or comma belong to the value.
		if (text[pos] != '"') {
			word += text[pos++];
			continue;
		}
		std::size_t close = text.find('"', pos + 1);
		if (close == std::string::npos)
			throw CommandError("unclosed quote in \"" + text.substr(pos) + "\"");
		word += text.substr(pos + 1, close - pos - 1);
		pos = close + 1;
	}
	return word;
}

/// Reads "(KEY,VALUE)" at \a pos.
std::pair<int, int> readPair(const std::string &text, std::size_t &pos)
{
	std::size_t close = text.find(')', pos);
	std::string pair = text.substr(pos, close == std::string::npos ? close : close - pos + 1);
	std::size_t comma = pair.find(',');
	std::optional<int> key;
	std::optional<int> value;
	if (close != std::string::npos && comma != std::string::npos) {
		// For "(12,5)" the comma is at 3 and the size is 6: the key is the 2 characters from 1,
		// the value the 1 character from 4.
		key = parseInt32(pair.substr(1, comma - 1));
		value = parseInt32(pair.substr(comma + 1, pair.size() - comma - 2));
	}
	if (!key || !value)
		throw CommandError("\"" + pair
				   + "\" is not a pair (KEY,VALUE) of 32-bit whole numbers");
	// The next item may follow directly, so "(1,2)(3,4)" needs no separator.
	pos = close + 1;
	return { *key, *value };
}

/// Reads "NAME=VALUE" at \a pos.
std::pair<int, int> readAssignment(Context &context, const std::string &text, std::size_t &pos)
{
	std::size_t start = pos;
	std::size_t equals = text.find('=', pos);
	std::size_t end = text.find_first_of(kSeparators, pos);
	// The equals sign has to come before the first separator, with a name in front of it: "a b=1"
	// is refused at "a" instead of taking "a b" as the name.
	if (equals == std::string::npos || equals > end || equals == pos) {
		std::string item = text.substr(start, end == std::string::npos ? end : end - start);
		throw CommandError("\"" + item + "\" is not NAME=VALUE or (KEY,VALUE)");
	}
	int key = requireKey(text.substr(pos, equals - pos));
	pos = equals + 1;
	std::string word = readWord(text, pos);
	if (word.empty())
		throw CommandError("no value for " + text.substr(start, equals - start));
	return { key, valueFor(context, key, word) };
}

/// The items of \a text split at blanks and commas (quotes not needed here).
std::vector<std::string> splitItems(const std::string &text)
{
	std::vector<std::string> items;
	std::size_t pos = 0;
	while ((pos = text.find_first_not_of(kSeparators, pos)) != std::string::npos) {
		std::size_t end = text.find_first_of(kSeparators, pos);
		items.push_back(text.substr(pos, end == std::string::npos ? end : end - pos));
		// After the last item this is npos, from which the next search finds nothing, so the loop
		// ends.
		pos = end;
	}
	return items;
}

/// A parenthesised list of names or keys as the numeric key list; nullopt when
/// \a text is not one, so the library reads it as given.
std::optional<std::string> numericKeyList(const std::string &text)
{
	// The first parenthesis after the opening one must be the last character, so "(1)(2)" is no
	// list, and neither is "()".
	if (text.size() < 3 || text.front() != '(' || text.back() != ')'
	    || text.find_first_of("()", 1) != text.size() - 1)
		return std::nullopt;
	std::string list(1, '(');
	for (const std::string &item : splitItems(text.substr(1, text.size() - 2))) {
		if (list.size() > 1)
			list += ',';
		list += std::to_string(requireKey(item));
	}
	// Only separators stood between the parentheses, as in "( , )".
	if (list.size() == 1)
		return std::nullopt;
	return list.append(1, ')');
}

Result readPairList(Context &context, const std::string &keyList)
{
	std::string out;
	if (!context.controller.getParameters(keyList, out))
		return unreadResult();
	return { out, {}, pairObject(out) };
}

} // namespace

Result setByText(Context &context, const std::string &text, bool save)
{
	// Every item is parsed before anything is set, so an error in a later item leaves the earlier
	// ones unapplied.
	std::vector<ControlValue> values;
	std::size_t pos = 0;
	while ((pos = text.find_first_not_of(kSeparators, pos)) != std::string::npos) {
		auto [key, value] = text[pos] == '(' ? readPair(text, pos)
						     : readAssignment(context, text, pos);
		values.push_back({ key, value });
	}
	if (values.empty())
		throw CommandError("no (KEY,VALUE) pair or NAME=VALUE in \"" + text + "\"");
	// A refused value is reported as the same kind of error as text that cannot be parsed.
	try {
		return codeResult(context.controls.set(values, save));
	} catch (const ValueRefused &refused) {
		throw CommandError(refused.what());
	}
}

Result getByText(Context &context, const std::string &text)
{
	// A text that is not a plain list of names or keys goes to the controller unchanged.
	if (text.front() == '(')
		return readPairList(context, numericKeyList(text).value_or(text));
	const std::vector<std::string> items = splitItems(text);
	if (items.empty())
		throw CommandError("no name or key in \"" + text + "\"");
	std::string line;
	Json data = Json::object();
	bool allRead = true;
	for (const std::string &item : items) {
		int key = requireKey(item);
		std::string name = controlName(key);
		int value = 0;
		// A failed read does not stop the loop: the item shows as "?" in the line and as null in
		// the data, and the rest are still read.
		bool ok = context.controller.getParameter(key, value);
		line += (line.empty() ? "" : " ") + name + "=" + (ok ? std::to_string(value) : "?");
		data[name] = ok ? Json(value) : Json();
		allRead = ok && allRead;
	}
	// One unread item makes the whole command fail, but the result still carries the values that
	// were read.
	if (!allRead)
		return failedResult(line, data, falseWords(FalseAnswer::NotRead));
	return { line, {}, data };
}

Json pairObject(const std::string &pairText)
{
	Json object = Json::object();
	std::size_t pos = 0;
	while ((pos = pairText.find('(', pos)) != std::string::npos) {
		int key = 0;
		int value = 0;
		// Both numbers must be read for a pair to count, and a repeated key keeps its last value:
		// "(3,7)(4,x)(3,9)" gives only key "3" with 9.
		if (std::sscanf(pairText.c_str() + pos, "(%d,%d)", &key, &value) == 2)
			object[std::to_string(key)] = value;
		// Steps past this parenthesis whether or not a pair was read; otherwise the search would
		// find it again forever.
		++pos;
	}
	return object;
}

Json rangeValues(const std::string &range)
{
	Json values = Json::array();
	std::istringstream stream(range);
	// Reading stops at the first thing that is not a number, so "0 2 x 5" gives 0 and 2, and an
	// empty text gives an empty array.
	for (long long value = 0; stream >> value;)
		values.push_back(value);
	return values;
}
