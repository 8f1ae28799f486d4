// A host program built outside the tree against the installed package.
#include <cstdio>
#include <string>

#include "controller/ISensorController.h"
#include "keyval/SensorKeyVal.h"
#include "sim/sim.h"

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: host DEVICE-DIR\n");
		return 2;
	}
	sim::setDeviceRoot(argv[1]);
	ISensorController controller;
	controller.setChannelID(1);
	controller.setVideoStreamModule(&sim::videoStream());
	KeyVal pairs[] = { { 34, 50 }, { 2337, static_cast<u32>(-1) } };
	std::string text;
	keyval_st2str(text, pairs, 2);
	if (text != "(34,50)(2337,-1)" || controller.getSensorStatus() != 0) {
		std::fprintf(stderr, "host: unexpected %s\n", text.c_str());
		return 1;
	}
	std::printf("host ok %s\n", text.c_str());
	return 0;
}
