// The controller's result codes in words, for the command line, scripts and the page.
#pragma once

#include <string>

/// A result code's name and the sentence that explains it.
struct ResultWords {
	std::string name;
	std::string sentence;
};

/// The words for \a code, a result of setParameters, flush or restore: the
/// table's, a negated key for a key that was not applied, or a generic failure.
ResultWords resultWords(int code);

/// What a false answer of the controller means.
enum class FalseAnswer {
	NotDone, ///< an action: refused, or the image processor did not take it
	NotRead, ///< a read: no value came back
};

/// The words for a false answer.
ResultWords falseWords(FalseAnswer answer);
