// Loading a scheme file into a scheme array by key.
#define SNS_SOURCE_UNIT "SensorFile.cpp"
#include "persistence/SchemeFile.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "diag/SensorTrace.h"
#include "platform/KRFile.h"

namespace {

/// Records read at a time: a whole file of the largest layout (150) in one read.
constexpr unsigned kChunkRecords = 160;

/// Applies a file's records in file order. While they carry the array's keys
/// position by position (a file of the current layout) each sets its entry
/// directly; from the first that does not, the rest go by key through an index
/// built then, so a lined-up file costs no allocation.
class RecordMerge
{
public:
	RecordMerge(KeyVal *array, u32 count, SchemeLoad &load)
		: m_array(array), m_count(count), m_load(load)
	{
	}

	void apply(const KeyVal &record)
	{
		if (m_inOrder && m_position < m_count && record.key == m_array[m_position].key) {
			m_array[m_position].value = record.value;
			++m_load.loaded;
		} else {
			if (m_inOrder)
				buildIndex();
			applyByKey(record);
		}
		++m_position;
	}

	/// Counts the entries no record set and names the first of them.
	void finish()
	{
		m_load.missing = m_count - m_load.loaded;
		u32 named = 0;
		for (u32 i = 0; i < m_count && named < kNamedMissingKeys; ++i)
			if (m_inOrder ? i >= m_position : !m_set[i])
				m_load.missingKeys[named++] = m_array[i].key;
	}

private:
	/// (key, position) sorted by key; a key the array repeats maps to its first entry.
	void buildIndex()
	{
		m_inOrder = false;
		m_index.reserve(m_count);
		for (u32 i = 0; i < m_count; ++i)
			m_index.emplace_back(m_array[i].key, i);
		std::stable_sort(m_index.begin(), m_index.end(),
				 [](const auto &a, const auto &b) { return a.first < b.first; });
		// The records so far set the entries before this position.
		m_set.assign(m_count, false);
		std::fill_n(m_set.begin(), std::min(m_position, m_count), true);
	}

	void applyByKey(const KeyVal &record)
	{
		const auto hit = std::lower_bound(m_index.begin(), m_index.end(), record.key,
						  [](const std::pair<u32, u32> &entry, u32 key) {
							  return entry.first < key;
						  });
		if (hit == m_index.end() || hit->first != record.key) {
			++m_load.unknown;
		} else if (m_set[hit->second]) {
			++m_load.repeated;
		} else {
			m_array[hit->second].value = record.value;
			m_set[hit->second] = true;
			++m_load.loaded;
		}
	}

	KeyVal *m_array;
	u32 m_count;
	SchemeLoad &m_load;
	u32 m_position = 0;
	bool m_inOrder = true;
	std::vector<std::pair<u32, u32>> m_index;
	std::vector<bool> m_set;
};

/// "; the missing keep their values: K, K, ... and N more"; empty when none is missing.
std::string missingKeysText(const SchemeLoad &load)
{
	if (load.missing == 0)
		return {};
	const u32 named = std::min(load.missing, kNamedMissingKeys);
	std::string text = "; the missing keep their values: ";
	for (u32 i = 0; i < named; ++i)
		text += (i ? ", " : "") + std::to_string(load.missingKeys[i]);
	if (load.missing > named)
		text += " and " + std::to_string(load.missing - named) + " more";
	return text;
}

void reportDropped(const char *file_name, u32 count, const SchemeLoad &load)
{
	SNS_WARN_LOGGED(
		"scheme file(%s): %u of %u entries loaded, %u missing; dropped %u records of "
		"unknown keys, %u of repeated keys, %u bytes of a partial record, %lld bytes "
		"beyond %u%s\n",
		file_name, load.loaded, count, load.missing, load.unknown, load.repeated,
		load.partialBytes, static_cast<long long>(load.beyondBound), kSchemeFileMaxBytes,
		missingKeysText(load).c_str());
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
	load.partialBytes = bounded % sizeof(KeyVal);
	load.beyondBound = length - bounded;

	RecordMerge merge(array, count, load);
	KeyVal chunk[kChunkRecords];
	for (unsigned left = bounded / sizeof(KeyVal); left > 0;) {
		const unsigned want = std::min(left, kChunkRecords);
		const int nSize = file.read(reinterpret_cast<char *>(chunk), want * sizeof(KeyVal));
		// A read cut short by an error keeps the records it delivered.
		const unsigned got = nSize > 0 ? static_cast<unsigned>(nSize) / sizeof(KeyVal) : 0;
		std::for_each(chunk, chunk + got,
			      [&](const KeyVal &record) { merge.apply(record); });
		if (got < want)
			break;
		left -= got;
	}
	file.close();
	merge.finish();
	if (!load.whole())
		reportDropped(file_name, count, load);
	return load;
}
