// Fuzz harness support: a controller started on the simulated ipc camera.
#include "fuzz/FuzzController.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller/ISensorController.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "sim/sim.h"
#include "tools/devices/DeviceImage.h"

namespace fuzz {

std::unique_ptr<ISensorController> startIpcController()
{
	std::string error;
	if (!copyDeviceImage("ipc", sim::deviceRoot(), error) || !sim::loadCameraConf()) {
		std::fprintf(stderr, "no ipc image: %s\n", error.c_str());
		std::abort();
	}
	MachineInfo info;
	SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", info);
	std::vector<ModuleConfigure> modules;
	ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", info.getHardwareModel(),
				     info.getHardwareCode(), modules);
	// The scheme thread waits for advance(), which never comes: it stays out of the way.
	sim::setManualWaits(true);
	auto controller = std::make_unique<ISensorController>();
	controller->setChannelID(1);
	controller->setVideoStreamModule(&sim::videoStream());
	controller->init(modules.at(0));
	return controller;
}

} // namespace fuzz
