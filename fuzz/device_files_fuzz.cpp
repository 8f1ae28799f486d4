// Fuzz target: the simulated camera's files a tester edits, read as the
// simulator and the tools read them: camera.conf, machineinfo.ini,
// moduleConfig.xml and the debug switch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/SensorTrace.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzDevice.h"
#include "fuzz/FuzzInput.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "sim/sim.h"

namespace {

void writeDeviceFile(const std::string &devicePath, const std::string &bytes)
{
	const std::filesystem::path host = sim::hostPath(devicePath);
	std::filesystem::create_directories(host.parent_path());
	std::ofstream file(host, std::ios::binary | std::ios::trunc);
	file << bytes;
	fuzz::require(file.good() || bytes.empty(), "device file written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	return 0;
}

/// Input: camera.conf, separator, machineinfo.ini, separator, the debug
/// switch, separator, moduleConfig.xml.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::InputReader input(data, size);
	writeDeviceFile("/sim/camera.conf", input.text());
	writeDeviceFile("/mnt/mtd/code/factory_setting/machineinfo.ini", input.text());
	writeDeviceFile("/mnt/mtd/sign/Debug.sign", input.text());
	writeDeviceFile("/hd1/moduleConfig/moduleConfig.xml", input.rest());

	const std::string root = sim::deviceRoot();
	sim::setDeviceRoot(root);
	MachineInfo info;
	SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
	std::vector<ModuleConfigure> modules;
	ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
				     info.getHardwareCode(), modules);
	updateDebugLevel();
	writeDeviceFile("/mnt/mtd/sign/Debug.sign", "-1\n0\n");
	updateDebugLevel();
	return 0;
}
