// Control names: the key-command map's key names, lower-cased without "KEY_".
#pragma once

#include <optional>
#include <string>
#include <vector>

/// The name of \a key: its map row's name, or "key_N" for a key without a row.
std::string controlName(int key);

/// The key that \a text names: a control name, "key_N" or a decimal key.
std::optional<int> controlKey(const std::string &text);

/// Every control name of the map, in map order.
const std::vector<std::string> &controlNames();
