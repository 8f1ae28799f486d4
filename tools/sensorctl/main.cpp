// sensorctl: drives an image-sensor controller against the simulated camera.
#include <cstdio>
#include <string>

#include "tools/sensorctl/CommandTable.h"
#include "tools/sensorctl/Console.h"
#include "tools/sensorctl/Device.h"
#include "tools/sensorctl/Options.h"
#include "tools/sensorctl/Serve.h"
#include "tools/sensorctl/Session.h"

int main(int argc, char **argv)
{
	Invocation invocation;
	std::string error;
	if (!parseInvocation(argc, argv, invocation, error)) {
		std::fprintf(stderr, "sensorctl: %s\n%s", error.c_str(), usageText());
		return kExitMalformed;
	}
	switch (invocation.kind) {
	case Invocation::Kind::help:
		std::printf("%s\ncommands (from -c, separated by \";\", or one a line on standard "
			    "input):\n%s",
			    usageText(), helpText().c_str());
		return kExitOk;
	case Invocation::Kind::makeDevice:
		return makeDevice(invocation.makeDevice);
	case Invocation::Kind::serve:
		trackStdoutLines();
		return runServe(invocation.session, invocation.serve);
	case Invocation::Kind::session:
		break;
	}
	trackStdoutLines();
	return runSession(invocation.session);
}
