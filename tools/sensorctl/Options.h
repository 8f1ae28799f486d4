// Command-line options of sensorctl.
#pragma once

#include <optional>
#include <string>

#include "tools/sensorctl/ListenAddress.h"

constexpr const char *kDefaultDevice = "./sensor-device";
constexpr int kMaxChannel = 8;

/// Options of a session run.
struct SessionOptions {
	std::string device = kDefaultDevice;
	bool deviceGiven = false;
	int channel = 1;
	std::optional<std::pair<int, int>> time; ///< fixed local hour and minute
	bool fast = false;
	bool json = false; ///< one JSON line per command; the library's trace on stderr
	std::optional<std::pair<int, int>> debug; ///< level and assertion switch
	std::optional<std::string> commands; ///< the -c text
};

/// Options of "make-device".
struct MakeDeviceOptions {
	std::string dir;
	std::string kind = "ipc";
	bool force = false;
};

/// Options of "serve".
struct ServeOptions {
	ListenAddress listen{ "127.0.0.1", 8080 };
	std::optional<ListenAddress> onvif; ///< the ONVIF services' own port
	std::string onvifUsers; ///< the users file of the ONVIF services
};

/// What the command line asks for.
struct Invocation {
	enum class Kind { session, makeDevice, serve, help } kind = Kind::session;
	SessionOptions session;
	MakeDeviceOptions makeDevice;
	ServeOptions serve;
};

/// Parses argv; false with \a error set when the command line is malformed.
bool parseInvocation(int argc, char **argv, Invocation &out, std::string &error);

/// The usage text of the program's options.
const char *usageText();
