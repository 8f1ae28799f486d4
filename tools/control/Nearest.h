// The names nearest to a misspelt one.
#pragma once

#include <string>
#include <vector>

/// Up to a few of \a candidates close to \a word (small edit distance, or
/// containing it), nearest first; none for a word longer than every candidate.
std::vector<std::string> nearestNames(const std::string &word,
				      const std::vector<std::string> &candidates);

/// " (did you mean A, B?)" for the nearest names, or \a fallback when there are none.
std::string suggestionText(const std::string &word, const std::vector<std::string> &candidates,
			   const std::string &fallback = {});
