// Fuzz target: reading a parameter file whose bytes are the input.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "config/SensorFile.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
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
	for (u32 entries : { 0u, 1u, whole, whole + 1, kFctKeyValMax })
		readInto(entries);
	return 0;
}
