// Whole-file replacement through a temporary of its own beside the target.
#pragma once

/// How far a replacement got; Done once the target durably holds the new content.
enum class ReplaceStep { Done, NotOpened, ShortWrite, NotSynced, NotRenamed, DirectoryNotSynced };

struct ReplaceResult {
	ReplaceStep step;
	int written; ///< the count the write reported; -1 when it did not run
};

/// Replaces \a file_name by \a size bytes of \a data: writes and syncs a
/// temporary named for this process and call in the target's directory,
/// renames it over the target and syncs the directory. When a step before the
/// rename fails the temporary is removed and the target keeps its content.
/// Reports the sync, rename and directory steps; callers report the open and
/// the count in their own words.
ReplaceResult replaceFile(const char *file_name, const char *data, unsigned size);

/// Removes the temporaries of replacements in the directory \a dir (a device
/// path) that no replacement of this process is writing: those a power cut or
/// an earlier run left behind.
void removeStaleTemporaries(const char *dir);
