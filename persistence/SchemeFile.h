// Loading a scheme file into a scheme array by key.
#pragma once

#include "platform/KeyVal.h"
#include "platform/SensorTypes.h"

/// Bytes of a scheme file that are read at most: 8192 records, far above any
/// layout (150 entries), so a file of another layout still loads while a
/// runaway file costs no more than this.
inline constexpr unsigned kSchemeFileMaxBytes = 64 * 1024;

/// How many keys of the entries a file lacks a load names: the first ones.
inline constexpr u32 kNamedMissingKeys = 8;

/// What a by-key load found in a scheme file.
struct SchemeLoad {
	bool opened = false;
	u32 loaded = 0; ///< entries set from the file
	u32 missing = 0; ///< entries the file holds no record for
	/// The keys of the first missing entries, in layout order (min(missing, 8) of them).
	u32 missingKeys[kNamedMissingKeys] = {};
	u32 unknown = 0; ///< records whose key is not in the array
	u32 repeated = 0; ///< records of a key that an earlier record set
	u32 partialBytes = 0; ///< bytes of a trailing partial record
	INT64 beyondBound = 0; ///< bytes past kSchemeFileMaxBytes

	/// True when the file held every entry and nothing else.
	bool whole() const
	{
		return opened && missing == 0 && unknown == 0 && repeated == 0 && partialBytes == 0
			&& beyondBound == 0;
	}
};

/// Loads \a file_name into the \a count entries of \a array, whose keys are the
/// layout: each record whose key is one of them sets that entry's value, the
/// first record of a key wins, and entries without a record keep their value.
/// Everything else in the file is dropped; a file that is not whole is
/// reported once (warn class, kept in the error log at every level) with its
/// name, the counts and the first keys that kept their value.
SchemeLoad loadSchemeFile(const char *file_name, KeyVal *array, u32 count);
