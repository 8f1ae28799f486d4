// A host of the sensor controller on the simulated camera: finds the module of
// channel 1, starts the controller, sets and reads a value, saves the current
// scheme, switches schemes and stops. Run it twice on one device directory: the
// second run starts from the value the first one saved.
#include <cstdio>
#include <string>
#include <vector>

#include "controller/ISensorController.h"
#include "keyval/SensorKeyVal.h"
#include "keyval/SensorKeys.h"
#include "platform/MachineInfo.h"
#include "platform/ModuleConfigure.h"
#include "sim/sim.h"

namespace {

constexpr char kMachineInfo[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleConfig[] = "/hd1/moduleConfig/moduleConfig.xml";

/// The module of \a channel (from 1): the channel-th module the configuration lists for
/// this hardware, or the first one when the channel has none of its own.
bool findModule(int channel, ModuleConfigure &out)
{
	MachineInfo machine;
	if (!SystemInfoParser::parseMachineInfo(kMachineInfo, machine)) {
		std::fprintf(stderr, "host: cannot read %s\n", kMachineInfo);
		return false;
	}
	std::vector<ModuleConfigure> modules;
	if (!ModuleConfigureParser::parse(kModuleConfig, machine.getHardwareModel(),
					  machine.getHardwareCode(), modules)
	    || modules.empty()) {
		std::fprintf(stderr, "host: no module for %s %s in %s\n",
			     machine.getHardwareModel().c_str(), machine.getHardwareCode().c_str(),
			     kModuleConfig);
		return false;
	}
	const auto index = static_cast<std::size_t>(channel - 1);
	out = modules[index < modules.size() ? index : 0];
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: host DEVICE-DIR\n");
		return 2;
	}
	// Simulated platform only: the directory stands for the camera's file system.
	if (!sim::setDeviceRoot(argv[1]))
		return 1;

	const int channel = 1;
	ModuleConfigure module;
	if (!findModule(channel, module))
		return 1;

	ISensorController controller;
	controller.setChannelID(channel);
	controller.setVideoStreamModule(&sim::videoStream()); // the host's stream module
	// init answers true even when a step failed; the status says whether it runs.
	controller.init(module);
	if (controller.getSensorStatus() != 1) {
		std::fprintf(stderr, "host: the controller did not start\n");
		return 1;
	}

	// What the current scheme (0 after init) holds: its file's value on a restart.
	int before = 0;
	controller.getParameter(KEY_BRIGHTNESS, before);
	// Applied and recorded into the current scheme; 0, or the negated key on failure.
	const int set = controller.setParameter(KEY_BRIGHTNESS, 60, true);
	int after = 0;
	controller.getParameter(KEY_BRIGHTNESS, after);
	// Saves the current scheme only: 0, 505 to 507 for a bad time window, 508 not written.
	const int flushed = controller.flush();
	// Every scheme holds its own values.
	int other = 0;
	const bool switched = controller.setParamScheme(1)
		&& controller.getParameter(KEY_BRIGHTNESS, other) && controller.setParamScheme(0);
	controller.uinit();

	// The pair text "(key,value)..." that the text setters take and the getters give.
	KeyVal pair{ KEY_BRIGHTNESS, static_cast<u32>(after) };
	std::string text;
	keyval_st2str(text, &pair, 1);
	std::printf("host: brightness %d, set %d -> %s, flush %d, scheme 1 %d\n", before, set,
		    text.c_str(), flushed, other);
	return set == 0 && after == 60 && flushed == 0 && switched ? 0 : 1;
}
