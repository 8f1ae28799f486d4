// Loading a scheme file into a scheme array by key.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "persistence/SchemeFile.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "diag/SensorTrace.h"
#include "platform/KRFile.h"

namespace {

/// True when \a records carry the keys of \a array in its order: the file was
/// written with the current layout.
bool linesUp(const std::vector<KeyVal> &records, const KeyVal *array, u32 count)
{
	if (records.size() != count)
		return false;
	for (u32 i = 0; i < count; ++i)
		if (records[i].key != array[i].key)
			return false;
	return true;
}

/// Sets the entries of \a array from \a records by key, counting what is dropped.
void mergeByKey(const std::vector<KeyVal> &records, KeyVal *array, u32 count, SchemeLoad &load)
{
	// (key, position) sorted by key; a key the layout repeats maps to its first entry.
	std::vector<std::pair<u32, u32>> index;
	index.reserve(count);
	for (u32 i = 0; i < count; ++i)
		index.emplace_back(array[i].key, i);
	std::stable_sort(index.begin(), index.end(),
			 [](const auto &a, const auto &b) { return a.first < b.first; });
	std::vector<bool> set(count, false);
	for (const KeyVal &record : records) {
		auto hit = std::lower_bound(index.begin(), index.end(), record.key,
					    [](const std::pair<u32, u32> &entry, u32 key) {
						    return entry.first < key;
					    });
		if (hit == index.end() || hit->first != record.key) {
			++load.unknown;
		} else if (set[hit->second]) {
			++load.repeated;
		} else {
			array[hit->second].value = record.value;
			set[hit->second] = true;
			++load.loaded;
		}
	}
	load.missing = count - load.loaded;
}

void reportDropped(const char *file_name, u32 count, const SchemeLoad &load)
{
	SNS_WARN("scheme file(%s): %u of %u entries loaded, %u missing; dropped %u records of "
		 "unknown keys, %u of repeated keys, %u bytes of a partial record, %lld bytes "
		 "beyond %u\n",
		 file_name, load.loaded, count, load.missing, load.unknown, load.repeated,
		 load.partialBytes, static_cast<long long>(load.beyondBound), kSchemeFileMaxBytes);
}

} // namespace

SchemeLoad loadSchemeFile(const char *file_name, KeyVal *array, u32 count)
{
	SchemeLoad load;
	KRFile file;
	load.opened = file.open(file_name, KRFile::modeRead);
	SNS_CHECK_T(load.opened, "file.open(file_name)", "file_name(%s)\n", file_name);
	if (!load.opened) {
		load.missing = count;
		return load;
	}
	const INT64 length = file.getLength();
	const unsigned bounded
		= static_cast<unsigned>(std::min<INT64>(length, kSchemeFileMaxBytes));
	std::vector<KeyVal> records(bounded / sizeof(KeyVal));
	const int nSize = file.read(reinterpret_cast<char *>(records.data()),
				    static_cast<unsigned>(records.size() * sizeof(KeyVal)));
	file.close();
	// A read cut short by an error keeps the records it delivered.
	records.resize(nSize > 0 ? static_cast<size_t>(nSize) / sizeof(KeyVal) : 0);
	load.partialBytes = bounded % sizeof(KeyVal);
	load.beyondBound = length - bounded;

	if (linesUp(records, array, count)) {
		for (u32 i = 0; i < count; ++i)
			array[i].value = records[i].value;
		load.loaded = count;
	} else {
		mergeByKey(records, array, count, load);
	}
	if (!load.whole())
		reportDropped(file_name, count, load);
	return load;
}
