/*
 * Suggests candidates that resemble a mistyped word. Each candidate is scored by edit distance,
 * with a bonus for containing the word; those over a limit that grows with the word's length are
 * dropped, and the rest are sorted and cut to a short list. suggestionText turns that list into a
 * phrase.
 */
#include "tools/control/Nearest.h"

#include <algorithm>
#include <numeric>

namespace {

constexpr std::size_t kMaxSuggestions = 4;

/// Edit distance where an insertion, a deletion, a change or a swap of two
/// neighbours costs one (optimal string alignment).
std::size_t editDistance(const std::string &a, const std::string &b)
{
	const std::size_t width = b.size() + 1;
	// Cell (i, j) is the cost of turning the first i characters of a into the first j of b. Row
	// and column zero are pure insertions and deletions.
	std::vector<std::size_t> d((a.size() + 1) * width);
	auto at = [&](std::size_t i, std::size_t j) -> std::size_t & { return d[i * width + j]; };
	for (std::size_t i = 0; i <= a.size(); ++i)
		at(i, 0) = i;
	std::iota(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(width), 0);
	for (std::size_t i = 1; i <= a.size(); ++i) {
		for (std::size_t j = 1; j <= b.size(); ++j) {
			const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
			at(i, j) = std::min(
				{ at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change });
			// A swap builds on the cell two steps back on the diagonal, so "form" to "from" costs
			// 1 instead of 2.
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
				at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
		}
	}
	return at(a.size(), b.size());
}

} // namespace

std::vector<std::string> nearestNames(const std::string &word,
				      const std::vector<std::string> &candidates)
{
	// A word longer than every candidate is no misspelling of one: no search.
	const bool longer
		= std::all_of(candidates.begin(), candidates.end(),
			      [&](const std::string &c) { return c.size() < word.size(); });
	// With no candidates all_of is true, so that case returns here as well.
	if (longer)
		return {};
	// Words of up to five characters allow one edit, six allow two, nine allow three.
	const std::size_t limit = std::max<std::size_t>(1, word.size() / 3);
	std::vector<std::pair<std::size_t, std::string>> close;
	for (const std::string &candidate : candidates) {
		std::size_t distance = editDistance(word, candidate);
		// "bri" is seven edits from "brightness" but is contained in it, so it counts as the
		// limit, 1. Shorter words get no such help, as they would match too many names.
		if (word.size() >= 3 && candidate.find(word) != std::string::npos)
			distance = std::min(distance, limit);
		if (distance <= limit)
			close.emplace_back(distance, candidate);
	}
	// A stable sort keeps equally close names in candidate order.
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
