// Whole-file replacement through a temporary of its own beside the target.
#pragma once

#include <string>

/// How far a replacement got; Done once the target durably holds the new content.
enum class ReplaceStep { Done, NotOpened, ShortWrite, NotSynced, NotRenamed, DirectoryNotSynced };

struct ReplaceResult {
	ReplaceStep step;
	int written; ///< the count the write reported; -1 when it did not run
	int error = 0; ///< errno right after the step that failed; 0 when none or unset
};

/// The system's words for \a error ("No space left on device"), for the reports of a
/// failed step; "no reason given" for 0.
std::string errorText(int error);

/// Replaces \a file_name by \a size bytes of \a data: writes and syncs a
/// temporary named for this process and call in the target's directory,
/// renames it over the target and syncs the directory. When a step before the
/// rename fails the temporary is removed and the target keeps its content.
/// Reports the sync, rename and directory steps with the system's reason;
/// callers report the open and the count in their own words, with errorText.
ReplaceResult replaceFile(const char *file_name, const char *data, unsigned size);

/// Removes the temporaries of replacements in the directory \a dir (a device
/// path) that no replacement of this process is writing and no other running
/// process may be writing: those a power cut or an earlier run left behind.
void removeStaleTemporaries(const char *dir);
