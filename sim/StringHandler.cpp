// Text helpers.
//
// split: the pieces of the text between occurrences of the whole separator, in
// order; empty pieces are kept ("a,,b" gives "a", "", "b"; "34," gives "34", "").
// An empty text gives no pieces; an empty separator gives the text as one piece.
#include "platform/StringHandler.h"

#include <sstream>

#include "sim/SimInternal.h"

void StringHandler::split(const std::string &text, std::vector<std::string> &out,
			  const std::string &sep)
{
	if (text.empty())
		return;
	if (sep.empty()) {
		out.push_back(text);
		return;
	}
	std::size_t start = 0;
	for (std::size_t found; (found = text.find(sep, start)) != std::string::npos;
	     start = found + sep.size())
		out.push_back(text.substr(start, found - start));
	out.push_back(text.substr(start));
}

template <> int StringHandler::str2type<int>(const std::string &text)
{
	std::istringstream stream(text);
	int value = 0;
	if (!(stream >> value))
		return 0;
	return value;
}

std::string sim::detail::trimmed(const std::string &text)
{
	// Every character that splits words in a stream, so that a trimmed line has a word.
	const char *blanks = " \t\n\v\f\r";
	const std::size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos)
		return {};
	return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
