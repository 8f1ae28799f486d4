// Fuzz target: sensorctl's command lines, as a script or the settings page's
// API hands them over, run on a controller of the simulated ipc camera.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "controller/ISensorController.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzDevice.h"
#include "tools/control/Controls.h"
#include "tools/sensorctl/CommandTable.h"
#include "tools/sensorctl/JsonText.h"

namespace {

std::unique_ptr<ISensorController> g_controller;
std::unique_ptr<Controls> g_controls;

void startController()
{
	g_controller = fuzz::startIpcController();
	g_controls = std::make_unique<Controls>(*g_controller, 1, 4);
}

/// Lines that leave the process or pass real time are not fuzzed.
bool skipped(const std::string &line)
{
	return line.find("powercut") != std::string::npos || line.find("wait") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	fuzz::initDevice();
	startController();
	return 0;
}

/// Input: command lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
	Context context{ *g_controller, *g_controls, 0, 4 };
	for (std::string line; std::getline(lines, line);) {
		if (skipped(line))
			continue;
		const JsonRun run = runJson(context, line);
		fuzz::require(!jsonText(run.line).empty(), "every result is JSON text");
	}
	return 0;
}
