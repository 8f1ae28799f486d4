// A bound on the nesting of a JSON text, checked before anything parses it.
#pragma once

#include <cstddef>
#include <string_view>

/// Arrays and objects nested in one another at most, in a request body.
constexpr std::size_t kMaxJsonDepth = 64;

/// Whether \a text opens more than \a limit arrays and objects inside one
/// another; brackets inside strings do not count. One pass, no recursion.
bool nestsDeeperThan(std::string_view text, std::size_t limit);
