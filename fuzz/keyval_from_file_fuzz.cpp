// Fuzz target: reading a parameter file whose bytes are the input.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "config/SensorFile.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "persistence/SchemeFile.h"
#include "persistence/SensorFile.h"
#include "sim/sim.h"

namespace {

constexpr const char *kParameterFile = "/tmp/fuzz_scheme.cfg";

void writeParameterFile(const uint8_t *data, size_t size)
{
	std::ofstream file(sim::hostPath(kParameterFile), std::ios::binary | std::ios::trunc);
	file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
	fuzz::require(file.good(), "parameter file written");
}

/// Reads the file into an array of exactly \a entries records.
void readInto(u32 entries)
{
	std::unique_ptr<KeyVal[]> records(new KeyVal[entries]);
	std::string path(kParameterFile);
	fuzz::require(keyValFromFile(path.data(), records.get(), entries) == SNS_SUCCESS,
		      "keyValFromFile reports success");
}

/// Loads the file by key into a layout of \a entries keys (1, 2, ...), as init does.
void loadByKey(u32 entries)
{
	std::unique_ptr<KeyVal[]> layout(new KeyVal[entries]);
	for (u32 i = 0; i < entries; ++i)
		layout[i] = { i + 1, 0 };
	const SchemeLoad load = loadSchemeFile(kParameterFile, layout.get(), entries);
	fuzz::require(load.opened && load.loaded + load.missing == entries,
		      "every entry is loaded or missing");
	for (u32 i = 0; i < entries; ++i)
		fuzz::require(layout[i].key == i + 1, "the layout's keys stay");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	writeParameterFile(data, size);
	const u32 whole = static_cast<u32>(size / sizeof(KeyVal));
	for (u32 entries : { 0u, 1u, whole, whole + 1, kFctKeyValMax }) {
		readInto(entries);
		loadByKey(entries);
	}
	return 0;
}
