// File primitives, parameter files and the version stamp.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/DevicePaths.h"
#include "persistence/SchemeFile.h"
#include "persistence/SensorFile.h"
#include "sim/sim.h"
#include "support/DeviceFixture.h"

namespace {

// Runs the file functions against files on the simulated device and compares results, file bytes
// and captured stdout, where failed checks and warnings appear. Arrays in memory come from
// scheme() with values from 100 up, while the records written for the loads by key carry values
// above 200, so a value tells whether the file or the array supplied it. The parameterised classes
// take their rows from tables and inherit the helpers. SetUp creates the parameter directory that
// the writes need; the last test uses the bare device fixture to do without it.
class PersistenceTest : public DeviceFixture
{
protected:
	void SetUp() override
	{
		DeviceFixture::SetUp();
		makeDeviceDir(kParameterDir);
	}

	// Adds no separator, so kParameterDir has to end in one for the name to lie inside it.
	static std::string path(const char *name) { return std::string(kParameterDir) + name; }

	// Keys count from 1 and values from 100: scheme(3) is {1,100}, {2,101}, {3,102}.
	static std::vector<KeyVal> scheme(u32 count)
	{
		std::vector<KeyVal> entries(count);
		for (u32 i = 0; i < count; ++i)
			entries[i] = { i + 1, 100 + i };
		return entries;
	}

	/// Captures stdout around \a fn and returns it.
	template <typename F> static std::string quietly(F fn)
	{
		// GoogleTest allows one stdout capture at a time, so calls of quietly must not be nested.
		testing::internal::CaptureStdout();
		fn();
		return testing::internal::GetCapturedStdout();
	}
};

TEST_F(PersistenceTest, FileLength)
{
	writeDeviceFile(path("empty"), "");
	writeDeviceFile(path("big"), std::string(700, 'a'));
	EXPECT_EQ(getFileLen(path("empty").c_str()), 0);
	EXPECT_EQ(getFileLen(path("big").c_str()), 700);

	INT64 len = -2;
	std::string out = quietly([&] { len = getFileLen(path("missing").c_str()); });
	EXPECT_LE(len, 0);
	EXPECT_NE(out.find("file.open(file_name)   ~~~Assertion failed."), std::string::npos);
}

TEST_F(PersistenceTest, FileLengthBeyond32Bits)
{
	// Sparse files: no data is written, the length alone is past 2 and 4 GiB.
	for (const INT64 length : { (INT64(1) << 31) + 5, (INT64(1) << 32) + 7 }) {
		// resize_file needs an existing file, and this also cuts the previous round's length back
		// to zero.
		writeDeviceFile(path("large"), "");
		// The standard library knows nothing of device paths, so the path is first mapped to the
		// one on the host.
		std::filesystem::resize_file(sim::hostPath(path("large")),
					     static_cast<std::uintmax_t>(length));
		std::string out;
		INT64 got = 0;
		out = quietly([&] { got = getFileLen(path("large").c_str()); });
		// Held in 32 bits, the first length would turn negative and the second would shrink to 7.
		EXPECT_EQ(got, length);
		EXPECT_EQ(out.find("Assertion failed"), std::string::npos) << out;
	}
}

struct LoadCase {
	const char *name;
	int fileSize; ///< -1: no file, -2: a directory (unreadable as a file)
	INT64 request;
	int result;
	// Counted even where the result is -1: a short file still leaves its bytes in the buffer.
	int bytesLoaded;
};

class LoadTest : public PersistenceTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadTest, LoadsTheStartOfTheFile)
{
	const LoadCase &c = GetParam();
	std::string content;
	// Runs zero times for the negative markers, so the expected content is then empty.
	for (int i = 0; i < c.fileSize; ++i)
		content.push_back(static_cast<char>('A' + i % 26));
	if (c.fileSize >= 0)
		writeDeviceFile(path("f"), content);
	if (c.fileSize == -2)
		makeDeviceDir(path("f"));

	// A dot is never part of the content, which is all capital letters, and 64 bytes exceed the
	// largest request, so untouched bytes can be told from loaded ones.
	std::vector<char> buffer(64, '.');
	std::string out;
	int result = 0;
	out = quietly([&] { result = loadFromFile(path("f").c_str(), buffer.data(), c.request); });
	EXPECT_EQ(result, c.result);
	EXPECT_EQ(std::string(buffer.data(), c.bytesLoaded), content.substr(0, c.bytesLoaded));
	// The byte after the last loaded one must be untouched; in the "longer" row this shows that
	// the load stops at the 10 bytes requested out of 20.
	EXPECT_EQ(buffer[c.bytesLoaded], '.');
	// A failed load is silent too; the caller learns of it from the result alone.
	EXPECT_EQ(out, "");
}

// In "shorter", 10 bytes are asked of a file of 5: the result is -1, yet the 5 bytes are in the
// buffer. A request of zero succeeds with 0, and a negative one fails without touching the buffer.
const LoadCase kLoadCases[] = {
	{ "exact", 10, 10, 10, 10 },   { "zero", 10, 0, 0, 0 },	     { "shorter", 5, 10, -1, 5 },
	{ "longer", 20, 10, 10, 10 },  { "missing", -1, 10, -1, 0 }, { "directory", -2, 10, -1, 0 },
	{ "negative", 10, -1, -1, 0 },
};

INSTANTIATE_TEST_SUITE_P(Load, LoadTest, testing::ValuesIn(kLoadCases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(PersistenceTest, LoadTracesTheOpenInWhite)
{
	setDebugSwitch(6, false);
	char buffer[4];
	std::string out = quietly([&] { loadFromFile(path("missing").c_str(), buffer, 4); });
	// The line number is cut out of the output itself, from behind "line:" to the first newline,
	// so edits that move the trace within SensorFile.cpp do not break the comparison. Everything
	// else, colour codes included, must match exactly.
	EXPECT_EQ(
		out,
		"\033[0m\033[37m[sensor dbg] file:SensorFile.cpp fun:loadFromFile line:"
			+ out.substr(out.find("line:") + 5, out.find('\n') - out.find("line:") - 5)
			+ "\nopen file:" + path("missing") + "\n\033[0m");
}

TEST_F(PersistenceTest, SaveReplacesTheWholeFile)
{
	// Longer than the new content, so that leftover bytes of the old file would show.
	writeDeviceFile(path("f"), std::string(100, 'z'));
	char data[] = "abcd";
	std::string name = path("f");
	EXPECT_EQ(saveToFile(name.data(), data, 4), 4);
	EXPECT_EQ(readDeviceFile(path("f")), "abcd");
	EXPECT_FALSE(deviceFileExists(path("f.tmp")));
}

TEST_F(PersistenceTest, SaveOfALengthNoBufferHoldsWritesNothing)
{
	writeDeviceFile(path("f"), "keep");
	char data[] = "abcd";
	std::string name = path("f");
	// The last length has 32 zero low bits, so cut to 32 bits it would pass for an empty write.
	for (INT64 length : { INT64(-1), INT64(-4), INT64(1) << 32 }) {
		int result = 0;
		std::string out = quietly([&] { result = saveToFile(name.data(), data, length); });
		EXPECT_EQ(result, -1) << length;
		EXPECT_NE(out.find("file_len == (nSize=file.write(data, file_len))"),
			  std::string::npos)
			<< length;
		// The refusal has to come before the old file is touched.
		EXPECT_EQ(readDeviceFile(path("f")), "keep") << length;
	}
	EXPECT_FALSE(deviceFileExists(path("f.tmp")));
}

TEST_F(PersistenceTest, WritesWithoutAFileNameFail)
{
	char data[] = "abcd";
	KeyVal entry{ 1, 2 };
	int save = 0;
	int keyVal = 0;
	std::string out = quietly([&] {
		save = saveToFile(nullptr, data, 4);
		keyVal = keyValToFile(nullptr, &entry, 1);
	});
	EXPECT_EQ(save, -1);
	EXPECT_EQ(keyVal, -1);
	// One match satisfies this search, so it is the two results above that show both calls
	// failing.
	EXPECT_NE(out.find("file.open(file_name, KRFile::modeWrite | KRFile::modeTruncate)"),
		  std::string::npos);
}

TEST_F(PersistenceTest, SaveIntoMissingDirectoryReportsBothChecks)
{
	std::string name = "/mnt/mtd/nowhere/f";
	char data[] = "abcd";
	// Starts above zero so that the check below cannot pass on the initial value.
	int result = 1;
	std::string out = quietly([&] { result = saveToFile(name.data(), data, 4); });
	EXPECT_LE(result, 0);
	size_t open = out.find("file.open(file_name, KRFile::modeWrite | KRFile::modeTruncate)");
	size_t length = out.find("file_len == (nSize=file.write(data, file_len))");
	ASSERT_NE(open, std::string::npos);
	ASSERT_NE(length, std::string::npos);
	// A failed open does not end the function early: the length check still runs and reports after
	// it.
	EXPECT_LT(open, length);
	EXPECT_NE(out.find("file_len(4)\n"), std::string::npos);
}

TEST_F(PersistenceTest, SchemeFileHoldsTheRecordsAsTheyLieInMemory)
{
	std::vector<KeyVal> entries = scheme(120);
	// 300 is 0x012c, so the value needs two bytes and reveals the byte order: 2c 01 00 00 in the
	// file.
	entries[0] = { 5, 300 };
	std::string name = path("sensor0.cfg");
	EXPECT_EQ(keyValToFile(name.data(), entries.data(), 120), SNS_SUCCESS);
	std::string bytes = readDeviceFile(name);
	// 120 records of 8 bytes each, with no header or padding.
	ASSERT_EQ(bytes.size(), 960u);
	EXPECT_EQ(bytes.substr(0, 8), std::string("\x05\0\0\0\x2c\x01\0\0", 8));

	// Saving the same records again must neither append nor change a byte, and saving 3 must
	// shrink the file to 24 bytes.
	EXPECT_EQ(keyValToFile(name.data(), entries.data(), 120), SNS_SUCCESS);
	EXPECT_EQ(readDeviceFile(name), bytes);
	EXPECT_EQ(keyValToFile(name.data(), entries.data(), 3), SNS_SUCCESS);
	EXPECT_EQ(readDeviceFile(name), bytes.substr(0, 24));

	std::vector<KeyVal> loaded(3);
	EXPECT_EQ(keyValFromFile(name.data(), loaded.data(), 3), SNS_SUCCESS);
	EXPECT_EQ(loaded[0].key, 5u);
	EXPECT_EQ(loaded[0].value, 300u);
	EXPECT_EQ(loaded[2].key, 3u);
}

struct ShortFileCase {
	int bytes;
	u32 lastKey; ///< key of entry 119 after the load (a partial record fills its first bytes)
};

class ShortFileTest : public PersistenceTest, public testing::WithParamInterface<ShortFileCase>
{
};

TEST_P(ShortFileTest, LoadsWhatTheFileHoldsAndReports)
{
	std::vector<KeyVal> saved = scheme(120);
	std::string file(reinterpret_cast<const char *>(saved.data()), GetParam().bytes);
	writeDeviceFile(path("s.cfg"), file);

	// The filler makes entries and single bytes that the file did not reach recognisable.
	std::vector<KeyVal> loaded(120, KeyVal{ 0xdeadbeef, 0xdeadbeef });
	std::string name = path("s.cfg");
	int result = -1;
	std::string out
		= quietly([&] { result = keyValFromFile(name.data(), loaded.data(), 120); });
	// A short file still counts as success; only the message on stdout tells that entries are
	// missing.
	EXPECT_EQ(result, SNS_SUCCESS);
	EXPECT_EQ(loaded[118].key, 119u);
	EXPECT_EQ(loaded[119].key, GetParam().lastKey);
	EXPECT_NE(out.find("nSize == sizeof(KeyVal)*p_nKeyValNum"), std::string::npos);
	EXPECT_NE(out.find("nSize(" + std::to_string(GetParam().bytes)
			   + ") sizeof(KeyVal) = 8, p_nKeyValNum(120)"),
		  std::string::npos);
}

// 952 bytes are 119 whole records, so entry 119 keeps its filler. 955 bytes add the first three
// bytes of key 120, 78 00 00, over the filler's ef be ad; the remaining top byte de gives
// 0xde000078.
INSTANTIATE_TEST_SUITE_P(ShortFile, ShortFileTest,
			 testing::Values(ShortFileCase{ 952, 0xdeadbeef },
					 ShortFileCase{ 955, 0xde000078 }),
			 [](const auto &info) { return std::to_string(info.param.bytes); });

TEST_F(PersistenceTest, LongerOrMissingSchemeFile)
{
	std::vector<KeyVal> saved = scheme(10);
	writeDeviceFile(path("l.cfg"),
			std::string(reinterpret_cast<const char *>(saved.data()), 80));
	std::vector<KeyVal> loaded(5);
	std::string name = path("l.cfg");
	std::string out = quietly([&] { keyValFromFile(name.data(), loaded.data(), 5); });
	// Records beyond the requested count are left unread without a message.
	EXPECT_EQ(out, "");
	EXPECT_EQ(loaded[4].key, 5u);

	name = path("none.cfg");
	out = quietly([&] { EXPECT_EQ(keyValFromFile(name.data(), loaded.data(), 5), 0); });
	EXPECT_NE(out.find("file.open(file_name)"), std::string::npos);
	// The array keeps what the previous load put there, although the result is 0 as for a good
	// load.
	EXPECT_EQ(loaded[4].key, 5u);
}

TEST_F(PersistenceTest, PowerCutDuringWriteKeepsTheOldFile)
{
	// The fast style forks without running the test again from the top, so the child starts with
	// the file saved above.
	GTEST_FLAG_SET(death_test_style, "fast");
	std::vector<KeyVal> before = scheme(20);
	std::string name = path("sensor1.cfg");
	ASSERT_EQ(keyValToFile(name.data(), before.data(), 20), SNS_SUCCESS);
	const std::string saved = readDeviceFile(name);

	std::vector<KeyVal> after(20, KeyVal{ 7, 7 });
	// Only the child sets the crash and dies of it, so the parent's writes stay unlimited. The 20
	// records take 160 bytes, and 60 bytes end in the middle of the eighth.
	EXPECT_EXIT(
		{
			sim::crashAfterWriteBytes(60);
			keyValToFile(name.data(), after.data(), 20);
		},
		testing::ExitedWithCode(sim::kCrashExitCode), "");
	// The child wrote to the same files, so this sees what its interrupted save left behind.
	EXPECT_EQ(readDeviceFile(name), saved);

	std::vector<KeyVal> loaded(20);
	keyValFromFile(name.data(), loaded.data(), 20);
	EXPECT_EQ(loaded[19].value, before[19].value);
}

/// A layout of keys 1..6 with values 100+; files carry values 200+ so loaded entries show.
struct ByKeyCase {
	const char *name;
	std::vector<KeyVal> records; ///< the file's records
	std::string tail; ///< bytes after them
	std::vector<u32> values; ///< the array's values after the load
	SchemeLoad counts; ///< what the load found (opened is true)
};

// Key 3 becomes {3, 203}, while scheme() holds 102 for the same key.
std::vector<KeyVal> fileRecords(std::vector<u32> keys)
{
	std::vector<KeyVal> records;
	for (u32 key : keys)
		records.push_back({ key, 200 + key });
	return records;
}

/// The bytes of \a records as a scheme file holds them.
std::string fileBytes(const std::vector<KeyVal> &records)
{
	return std::string(reinterpret_cast<const char *>(records.data()),
			   records.size() * sizeof(KeyVal));
}

// The expected result for a file that could be opened; beyondBound keeps its default, and the test
// checks it separately against 0.
SchemeLoad counted(u32 loaded, u32 missing, u32 unknown = 0, u32 repeated = 0, u32 partial = 0)
{
	SchemeLoad load;
	load.opened = true;
	load.loaded = loaded;
	load.missing = missing;
	load.unknown = unknown;
	load.repeated = repeated;
	load.partialBytes = partial;
	return load;
}

class ByKeyLoadTest : public PersistenceTest, public testing::WithParamInterface<ByKeyCase>
{
};

TEST_P(ByKeyLoadTest, EachRecordSetsTheEntryOfItsKey)
{
	const ByKeyCase &c = GetParam();
	const std::string name = path("sensor0.cfg");
	writeDeviceFile(name, fileBytes(c.records) + c.tail);
	setDebugSwitch(4, false);
	std::vector<KeyVal> array = scheme(6);

	SchemeLoad load;
	const std::string out
		= quietly([&] { load = loadSchemeFile(name.c_str(), array.data(), 6); });

	for (u32 i = 0; i < 6; ++i) {
		// The load may change values only: the keys and their order belong to the layout.
		EXPECT_EQ(array[i].key, i + 1) << i;
		EXPECT_EQ(array[i].value, c.values[i]) << i;
	}
	EXPECT_EQ(load.opened, c.counts.opened);
	EXPECT_EQ(load.loaded, c.counts.loaded);
	EXPECT_EQ(load.missing, c.counts.missing);
	EXPECT_EQ(load.unknown, c.counts.unknown);
	EXPECT_EQ(load.repeated, c.counts.repeated);
	EXPECT_EQ(load.partialBytes, c.counts.partialBytes);
	EXPECT_EQ(load.beyondBound, 0);
	// One warning for a file that is not whole, naming it; none for a whole one.
	if (c.counts.whole()) {
		EXPECT_EQ(out, "");
	} else {
		EXPECT_NE(out.find("[sensor warn]"), std::string::npos);
		// The second search begins one character after the first hit, so it finds only a second
		// warning.
		EXPECT_EQ(out.find("[sensor warn]", out.find("[sensor warn]") + 1),
			  std::string::npos);
		EXPECT_NE(out.find("scheme file(" + name + "): " + std::to_string(c.counts.loaded)
				   + " of 6 entries loaded"),
			  std::string::npos)
			<< out;
	}
	// The entries that kept their value (below 200) are named, in layout order.
	std::string keys;
	// An expected value below 200 can only be the array's own, so the list of missing keys is
	// derived from the row and needs no column in the table.
	for (u32 i = 0; i < 6; ++i)
		if (c.values[i] < 200)
			keys += (keys.empty() ? "" : ", ") + std::to_string(i + 1);
	if (!keys.empty()) {
		// The newline right after the last key also proves that the list was not cut short.
		EXPECT_NE(out.find("; the missing keep their values: " + keys + "\n"),
			  std::string::npos)
			<< out;
	}
}

TEST_F(PersistenceTest, ByKeyLoadNamesTheFirstMissingKeysAndCountsTheRest)
{
	const std::string name = path("sensor0.cfg");
	// An empty file leaves all 12 keys missing: eight are named and the other four only counted.
	writeDeviceFile(name, "");
	setDebugSwitch(4, false);
	std::vector<KeyVal> array = scheme(12);
	const std::string out = quietly([&] { loadSchemeFile(name.c_str(), array.data(), 12); });
	EXPECT_NE(out.find("; the missing keep their values: 1, 2, 3, 4, 5, 6, 7, 8 and 4 more\n"),
		  std::string::npos)
		<< out;
}

TEST_F(PersistenceTest, ByKeyLoadReportsARepeatedRecordAfterEveryEntry)
{
	const std::string name = path("sensor0.cfg");
	// The repeat of key 2 comes when every entry is already set, and it has the same value as
	// before, so only the count in the message can show it.
	writeDeviceFile(name, fileBytes(fileRecords({ 1, 2, 3, 4, 5, 6, 2 })));
	setDebugSwitch(4, false);
	std::vector<KeyVal> array = scheme(6);
	const std::string out = quietly([&] { loadSchemeFile(name.c_str(), array.data(), 6); });
	EXPECT_NE(out.find("6 of 6 entries loaded, 0 missing; dropped 0 records of unknown keys, "
			   "1 of repeated keys"),
		  std::string::npos)
		<< out;
}

// The first record of a key wins. In "repeatedKeys" keys 1, 2 and 4 load, 999 and 998 are dropped
// as repeats, and keys 3, 5 and 6 keep 102, 104 and 105. In "oddLength" the tail holds the whole
// key 3 but one byte of its value, so it counts as 5 partial bytes and sets nothing.
const ByKeyCase kByKeyCases[] = {
	{ "linedUp",
	  fileRecords({ 1, 2, 3, 4, 5, 6 }),
	  "",
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0) },
	{ "shuffled",
	  fileRecords({ 6, 2, 4, 1, 5, 3 }),
	  "",
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0) },
	{ "inOrderThenSwapped",
	  fileRecords({ 1, 2, 4, 3, 5, 6 }),
	  "",
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0) },
	{ "inOrderThenRepeated",
	  fileRecords({ 1, 2, 1, 3 }),
	  "",
	  { 201, 202, 203, 103, 104, 105 },
	  counted(3, 3, 0, 1) },
	{ "short", fileRecords({ 1, 2, 3 }), "", { 201, 202, 203, 103, 104, 105 }, counted(3, 3) },
	{ "longer",
	  fileRecords({ 1, 2, 3, 4, 5, 6, 7, 8 }),
	  "",
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0, 2) },
	{ "unknownKeys",
	  fileRecords({ 1, 99, 3, 0xffffffff, 5, 6 }),
	  "",
	  { 201, 101, 203, 103, 205, 206 },
	  counted(4, 2, 2) },
	// A key the layout dropped, below every key it has, sets no entry.
	{ "unknownBelowTheLayout",
	  fileRecords({ 0, 1, 2, 3, 4, 5, 6 }),
	  "",
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0, 1) },
	{ "repeatedKeys",
	  { { 1, 201 }, { 2, 202 }, { 2, 999 }, { 4, 204 }, { 1, 998 } },
	  "",
	  { 201, 202, 102, 204, 104, 105 },
	  counted(3, 3, 0, 2) },
	{ "partialRecord",
	  fileRecords({ 1, 2, 3, 4, 5, 6 }),
	  std::string("\x07\0\0", 3),
	  { 201, 202, 203, 204, 205, 206 },
	  counted(6, 0, 0, 0, 3) },
	{ "oddLength",
	  fileRecords({ 1, 2 }),
	  std::string("\x03\0\0\0\x01", 5),
	  { 201, 202, 102, 103, 104, 105 },
	  counted(2, 4, 0, 0, 5) },
	{ "empty", {}, "", { 100, 101, 102, 103, 104, 105 }, counted(0, 6) },
};

INSTANTIATE_TEST_SUITE_P(ByKey, ByKeyLoadTest, testing::ValuesIn(kByKeyCases),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(PersistenceTest, ByKeyLoadReadsNoMoreThanTheBound)
{
	const std::string name = path("sensor0.cfg");
	// 10 MB of records of key 1: the first sets it, the rest up to the bound repeat it.
	std::vector<KeyVal> huge(10 * 1024 * 1024 / sizeof(KeyVal), KeyVal{ 1, 201 });
	writeDeviceFile(name, fileBytes(huge));
	std::vector<KeyVal> array = scheme(6);
	SchemeLoad load;
	quietly([&] { load = loadSchemeFile(name.c_str(), array.data(), 6); });
	EXPECT_EQ(array[0].value, 201u);
	EXPECT_EQ(array[1].value, 101u);
	EXPECT_EQ(load.loaded, 1u);
	// Every record within the bound has key 1; the first one loads, hence the minus one.
	EXPECT_EQ(load.repeated, kSchemeFileMaxBytes / sizeof(KeyVal) - 1);
	// What lies past the bound is reported in bytes, not in records.
	EXPECT_EQ(load.beyondBound, INT64(huge.size() * sizeof(KeyVal)) - kSchemeFileMaxBytes);
}

// The entry after the array (the next scheme's first, in the controller) is not the
// array's, whatever its key: a record beyond the layout sets nothing there.
TEST_F(PersistenceTest, ByKeyLoadLeavesTheEntryAfterTheArray)
{
	const std::string name = path("sensor0.cfg");
	const std::vector<KeyVal> records = fileRecords({ 1, 2, 3, 4, 5, 6, 7 });
	writeDeviceFile(name, fileBytes(records));
	// The block has seven entries but the load is told of six. The seventh has key 7, like the
	// last record, so a search running past the end would set it to 207.
	std::vector<KeyVal> block = scheme(7);
	SchemeLoad load;
	quietly([&] { load = loadSchemeFile(name.c_str(), block.data(), 6); });
	EXPECT_EQ(block[5].value, 206u);
	EXPECT_EQ(block[6].value, 106u);
	EXPECT_EQ(load.unknown, 1u);
}

TEST_F(PersistenceTest, ByKeyLoadOfAFileThatCannotBeOpenedKeepsTheArray)
{
	makeDeviceDir(path("dir.cfg"));
	// Two ways for an open to fail: the name is a directory, or nothing is there.
	for (const char *name : { "dir.cfg", "missing.cfg" }) {
		std::vector<KeyVal> array = scheme(6);
		SchemeLoad load;
		const std::string out = quietly(
			[&] { load = loadSchemeFile(path(name).c_str(), array.data(), 6); });
		EXPECT_FALSE(load.opened) << name;
		// With nothing read, the whole layout counts as missing.
		EXPECT_EQ(load.missing, 6u) << name;
		EXPECT_EQ(array[5].value, 105u) << name;
		EXPECT_NE(out.find("file.open(file_name)   ~~~Assertion failed."),
			  std::string::npos)
			<< name;
	}
}

struct VersionCase {
	std::string bytes;
	int result;
	u32 value;
};

class VersionTest : public PersistenceTest, public testing::WithParamInterface<VersionCase>
{
};

TEST_P(VersionTest, ReadsTheStamp)
{
	writeDeviceFile(kVersionFile, GetParam().bytes);
	u32 version = 0;
	EXPECT_EQ(getVersion(&version), GetParam().result);
	// The value is compared only after success; a failed read promises nothing about it.
	if (GetParam().result == 0) {
		EXPECT_EQ(version, GetParam().value);
	}
}

// The stamp is the first four bytes, lowest first: a fifth byte is ignored, and two bytes are too
// few and fail.
INSTANTIATE_TEST_SUITE_P(Version, VersionTest,
			 testing::Values(VersionCase{ std::string("\x08\0\0\0", 4), 0, 8 },
					 VersionCase{ std::string("\x08\0\0\0\xff", 5), 0, 8 },
					 VersionCase{ std::string("\x08\0", 2), -1, 0 }),
			 [](const auto &info) {
				 // The test name is built from the length alone, so rows need different lengths to
				 // keep the names unique.
				 return std::to_string(info.param.bytes.size()) + "bytes";
			 });

TEST_F(PersistenceTest, VersionStampRoundTrip)
{
	u32 version = 0;
	// No stamp has been written yet, and that is reported as a failure, not as version 0.
	EXPECT_EQ(getVersion(&version), -1);
	EXPECT_EQ(setVersion(8), 0);
	EXPECT_EQ(readDeviceFile(kVersionFile), std::string("\x08\0\0\0", 4));
	EXPECT_EQ(getVersion(&version), 0);
	EXPECT_EQ(version, 8u);
}

using PersistenceNoDirTest = DeviceFixture;

TEST_F(PersistenceNoDirTest, VersionWriteFailsWithoutDirectory)
{
	// The bare fixture has no quietly(), so the capture is started and ended by hand.
	testing::internal::CaptureStdout();
	EXPECT_EQ(setVersion(8), -1);
	// The text is dropped, but the capture must be ended before another test can start one.
	testing::internal::GetCapturedStdout();
}

} // namespace
