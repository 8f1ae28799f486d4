// Platform text helpers.
#pragma once

#include <string>
#include <vector>

class StringHandler
{
public:
	/// Appends to \a out the pieces of \a text between separators, in order.
	static void split(const std::string &text, std::vector<std::string> &out,
			  const std::string &sep);

	/// Reads a value of type T from \a text; T() when unreadable.
	template <typename T> static T str2type(const std::string &text);
};

template <> int StringHandler::str2type<int>(const std::string &text);
