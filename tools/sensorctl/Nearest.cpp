/*
 * Finds the candidates closest to a mistyped word and words them as a hint. Candidates beyond a
 * limit that grows with the word's length drop out, and a stable sort puts the closest first while
 * ties keep the caller's order. When nothing is close, the hint is the caller's fallback text.
 */
#include "tools/sensorctl/Nearest.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr std::size_t kMaxSuggestions = 4;

/// Levenshtein distance, one row at a time.
std::size_t editDistance(const std::string &a, const std::string &b)
{
	std::vector<std::size_t> row(b.size() + 1);
	std::iota(row.begin(), row.end(), 0);
	for (std::size_t i = 1; i <= a.size(); ++i) {
		std::size_t diagonal = row[0];
		row[0] = i;
		for (std::size_t j = 1; j <= b.size(); ++j) {
			// Still the value for the shorter prefix of a; saved before it is overwritten, because
			// the next column needs it as its diagonal.
			std::size_t above = row[j];
			row[j] = std::min({ row[j] + 1, row[j - 1] + 1,
					    diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
			diagonal = above;
		}
	}
	return row[b.size()];
}

} // namespace

std::vector<std::string> nearestNames(const std::string &word,
				      const std::vector<std::string> &candidates)
{
	const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
	std::vector<std::pair<std::size_t, std::string>> close;
	for (const std::string &candidate : candidates) {
		std::size_t distance = editDistance(word, candidate);
		// A word found inside a longer name counts as just close enough: "gain" in "gain-auto" has
		// distance 5, which is lowered to the limit of 1.
		if (word.size() >= 3 && candidate.find(word) != std::string::npos)
			distance = std::min(distance, limit);
		if (distance <= limit)
			close.emplace_back(distance, candidate);
	}
	std::stable_sort(close.begin(), close.end(),
			 [](const auto &a, const auto &b) { return a.first < b.first; });
	std::vector<std::string> names;
	for (const auto &[distance, name] : close)
		if (names.size() < kMaxSuggestions
		    && std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	return names;
}

std::string suggestionText(const std::string &word, const std::vector<std::string> &candidates,
			   const std::string &fallback)
{
	std::vector<std::string> names = nearestNames(word, candidates);
	if (names.empty())
		return fallback;
	std::string text = " (did you mean ";
	for (std::size_t i = 0; i < names.size(); ++i)
		text += (i ? ", " : "") + names[i];
	return text + "?)";
}
