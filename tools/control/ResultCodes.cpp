/*
 * Puts the controller's answers into a short name and a sentence. resultWords looks in the table
 * first, then reads a remaining negative code as a negated key and anything else as a plain
 * failure. falseWords serves calls that answer only true or false.
 */
#include "tools/control/ResultCodes.h"

#include <algorithm>

namespace {

struct ResultCode {
	int code;
	const char *name;
	const char *sentence;
};

// The row for -1 has to be found before the negative branch of resultWords, which would report it
// as key 1.
constexpr ResultCode kResultCodes[] = {
	{ 0, "ok", "done" },
	{ -1, "not_held",
	  "refused: the key-command map or the current scheme does not hold the key" },
	{ 505, "window_start", "not saved: the scheme's time window starts after 24:00" },
	{ 506, "window_end", "not saved: the scheme's time window ends after 24:00" },
	{ 507, "window_order", "not saved: the scheme's time window must start before it ends" },
	{ 508, "not_written",
	  "not saved: the scheme file could not be replaced durably (full or read-only flash, an "
	  "I/O error); it keeps its old content, or the new one when only the directory sync "
	  "failed; the values stay in memory" },
	{ 509, "no_parameters", "refused: the camera's style gives no parameters" },
};

/// The meanings of a false answer, in the order of FalseAnswer.
constexpr ResultCode kFalseMeanings[] = {
	{ 0, "not_done",
	  "not done: the controller refused it or the image processor did not take it" },
	{ 0, "not_read", "no value: the controller and the image processor had none to give" },
};

} // namespace

ResultWords resultWords(int code)
{
	const ResultCode *end = std::end(kResultCodes);
	const ResultCode *row
		= std::find_if(std::begin(kResultCodes), end,
			       [code](const ResultCode &r) { return r.code == code; });
	if (row != end)
		return { row->name, row->sentence };
	// A code of -50 is reported as key 50. It is widened before being negated because the lowest
	// int has no positive counterpart.
	if (code < 0)
		return { "not_applied",
			 "refused: key " + std::to_string(-static_cast<long long>(code))
				 + " was not applied; the image processor did not take "
				   "it or the current scheme does not hold it" };
	return { "failed", "failed with result " + std::to_string(code) };
}

ResultWords falseWords(FalseAnswer answer)
{
	// The enum value is the row number, so the order of FalseAnswer and of kFalseMeanings must
	// change together.
	const ResultCode &row = kFalseMeanings[static_cast<std::size_t>(answer)];
	return { row.name, row.sentence };
}
