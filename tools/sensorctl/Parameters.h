// Parameters by name: the set and get texts of the session.
#pragma once

#include <string>

#include "tools/sensorctl/CommandTable.h"

/// "set TEXT": (KEY,VALUE) pairs and NAME=VALUE items, separated by blanks or
/// commas, applied as one pair text; CommandError for anything else.
Result setByText(Context &context, const std::string &text, bool save);

/// "get KEYLIST": a parenthesised key list answers as a pair text; names or
/// keys separated by blanks or commas answer NAME=VALUE.
Result getByText(Context &context, const std::string &text);

/// The pairs of a pair text as an object of key to value.
Json pairObject(const std::string &pairText);

/// The values of a range text ("0 2 5") as numbers.
Json rangeValues(const std::string &range);
