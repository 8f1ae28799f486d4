// Corrupt scheme files and stamps met in the field: after set, flush and a
// restart nothing but the key map reaches the ISP, every saved value is back
// and every file is whole.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/KeyCmdMap.h"
#include "keyval/SensorKeys.h"
#include "persistence/DevicePaths.h"
#include "persistence/SensorFile.h"
#include "sim/sim.h"
#include "support/ControllerFixture.h"

namespace {

constexpr int kUserSchemes = 4;

/// What a row puts in place of each scheme file or of the stamp.
enum class Fault {
	Bytes0,
	Bytes3,
	Bytes7,
	OddLength, ///< a whole file cut inside its last record
	TenMegabytes, ///< random bytes
	Random, ///< random bytes of a whole file's length
	UnknownKeys, ///< every third record carries a key of no layout
	RepeatedKeys, ///< every third record repeats an earlier key with another value
	Shuffled,
	Directory,
};

struct FaultCase {
	const char *name;
	bool stamp; ///< the stamp is corrupted, else every scheme file
	Fault fault;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
	*os << c.name;
}

std::string randomBytes(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	std::string bytes(size, '\0');
	for (char &b : bytes)
		b = static_cast<char>(random());
	return bytes;
}

std::string bytesOf(const std::vector<KeyVal> &records)
{
	return std::string(reinterpret_cast<const char *>(records.data()),
			   records.size() * sizeof(KeyVal));
}

/// The corrupted content of a file that held \a whole; empty for Directory.
std::string corrupted(Fault fault, const std::string &whole, unsigned seed)
{
	std::vector<KeyVal> records(whole.size() / sizeof(KeyVal));
	std::copy_n(whole.data(), records.size() * sizeof(KeyVal),
		    reinterpret_cast<char *>(records.data()));
	switch (fault) {
	case Fault::Bytes0:
		return "";
	case Fault::Bytes3:
		return randomBytes(3, seed);
	case Fault::Bytes7:
		return randomBytes(7, seed);
	case Fault::OddLength:
		return whole.substr(0, whole.size() - 3);
	case Fault::TenMegabytes: {
		// One random block over and over: the size is the fault, and an emulated
		// build would spend minutes drawing 10 MB byte by byte.
		const std::string block = randomBytes(64 * 1024, seed);
		std::string bytes;
		bytes.reserve(10 * 1024 * 1024);
		while (bytes.size() < 10 * 1024 * 1024)
			bytes += block;
		return bytes;
	}
	case Fault::Random:
		return randomBytes(whole.size(), seed);
	case Fault::UnknownKeys:
		for (size_t i = 0; i < records.size(); i += 3)
			records[i] = { 0x70000000u + static_cast<u32>(i), 0xdeadbeef };
		return bytesOf(records);
	case Fault::RepeatedKeys:
		for (size_t i = 3; i < records.size(); i += 3)
			records[i] = { records[i - 2].key, 0xdeadbeef };
		return bytesOf(records);
	case Fault::Shuffled: {
		std::mt19937 random(seed);
		std::shuffle(records.begin(), records.end(), random);
		return bytesOf(records);
	}
	case Fault::Directory:
		return "";
	}
	return "";
}

class PersistenceFaultTest : public ControllerFixture,
			     public ::testing::WithParamInterface<FaultCase>
{
protected:
	void SetUp() override
	{
		ControllerFixture::SetUp();
		useImage("ipc");
		for (const keycmd &row : kKeyCmdTable)
			if (row.func)
				m_mapCommands.insert(static_cast<int>(row.ia_cmd));
	}

	void corrupt(const std::string &path, unsigned seed)
	{
		const std::string whole = readDeviceFile(path);
		removeDeviceFile(path);
		if (GetParam().fault == Fault::Directory)
			makeDeviceDir(path);
		else
			writeDeviceFile(path, corrupted(GetParam().fault, whole, seed));
	}

	/// Set commands of the journal whose IA command no row of the map names.
	std::vector<std::string> commandsOutsideTheMap() const
	{
		std::vector<std::string> outside;
		for (const std::string &line : sim::journal()) {
			const size_t cmd = line.find(" cmd=");
			if (line.rfind("ia ", 0) != 0 || line.find(" opt=0 ") == std::string::npos
			    || cmd == std::string::npos)
				continue;
			if (!m_mapCommands.count(std::stoi(line.substr(cmd + 5))))
				outside.push_back(line);
		}
		return outside;
	}

	static std::vector<u32> keysOf(const std::vector<KeyVal> &records)
	{
		std::vector<u32> keys;
		for (const KeyVal &r : records)
			keys.push_back(r.key);
		return keys;
	}

	std::set<int> m_mapCommands;
};

TEST_P(PersistenceFaultTest, SetFlushRestartKeepsSavedValuesAndSendsOnlyMappedCommands)
{
	const FaultCase &param = GetParam();
	ISensorController &first = start(imageModule());
	const std::vector<u32> layout = keysOf(Access::scheme(first, kUserSchemes));
	first.uinit();
	if (param.stamp) {
		corrupt(kVersionFile, 1);
	} else {
		for (int s = 0; s < kUserSchemes; ++s)
			corrupt(schemePath(s), 100 + s);
	}

	sim::clearJournal();
	ISensorController &c = start(imageModule());
	EXPECT_EQ(commandsOutsideTheMap(), std::vector<std::string>{}) << "corrupt start";
	c.setParamMode(0);
	bool saved[kUserSchemes];
	for (int s = 0; s < kUserSchemes; ++s) {
		EXPECT_EQ(keysOf(Access::scheme(c, s)), layout) << s;
		ASSERT_TRUE(c.setParamScheme(s));
		ASSERT_EQ(c.setParameter(KEY_BRIGHTNESS, 60 + s, true), 0) << s;
		ASSERT_EQ(c.setParameter(KEY_CONTRAST, 30 + s, true), 0) << s;
		// A directory in place of the file cannot be replaced: the flush says so.
		const bool blocked = param.fault == Fault::Directory && !param.stamp;
		saved[s] = c.flush() == 0;
		EXPECT_EQ(saved[s], !blocked) << s;
	}

	sim::clearJournal();
	ISensorController &again = start(imageModule());
	EXPECT_EQ(commandsOutsideTheMap(), std::vector<std::string>{}) << "restart";
	for (int s = 0; s < kUserSchemes; ++s) {
		if (!saved[s])
			continue;
		EXPECT_EQ(valueOf(Access::scheme(again, s), KEY_BRIGHTNESS), 60 + s) << s;
		EXPECT_EQ(valueOf(Access::scheme(again, s), KEY_CONTRAST), 30 + s) << s;
		const std::vector<KeyVal> file = readSchemeFile(schemePath(s));
		EXPECT_EQ(readDeviceFile(schemePath(s)).size(), layout.size() * sizeof(KeyVal))
			<< s;
		EXPECT_EQ(keysOf(file), layout) << s;
	}
	if (!(param.stamp && param.fault == Fault::Directory)) {
		EXPECT_EQ(readDeviceFile(kVersionFile), kStamp8);
	}
}

INSTANTIATE_TEST_SUITE_P(
	Faults, PersistenceFaultTest,
	::testing::Values(FaultCase{ "schemes0Bytes", false, Fault::Bytes0 },
			  FaultCase{ "schemes3Bytes", false, Fault::Bytes3 },
			  FaultCase{ "schemes7Bytes", false, Fault::Bytes7 },
			  FaultCase{ "schemesOddLength", false, Fault::OddLength },
			  FaultCase{ "schemes10MB", false, Fault::TenMegabytes },
			  FaultCase{ "schemesRandom", false, Fault::Random },
			  FaultCase{ "schemesUnknownKeys", false, Fault::UnknownKeys },
			  FaultCase{ "schemesRepeatedKeys", false, Fault::RepeatedKeys },
			  FaultCase{ "schemesShuffled", false, Fault::Shuffled },
			  FaultCase{ "schemesDirectory", false, Fault::Directory },
			  FaultCase{ "stamp0Bytes", true, Fault::Bytes0 },
			  FaultCase{ "stamp3Bytes", true, Fault::Bytes3 },
			  FaultCase{ "stamp7Bytes", true, Fault::Bytes7 },
			  FaultCase{ "stamp10MB", true, Fault::TenMegabytes },
			  FaultCase{ "stampRandom", true, Fault::Random },
			  FaultCase{ "stampDirectory", true, Fault::Directory }),
	[](const auto &info) { return std::string(info.param.name); });

} // namespace
