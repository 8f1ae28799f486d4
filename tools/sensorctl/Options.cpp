#include "tools/sensorctl/Options.h"

#include <vector>

#include "tools/sensorctl/Numbers.h"

namespace {

const char *const kUsage
	= "usage:\n"
	  "  sensorctl [--device DIR] [--channel N] [--time HH:MM] [--fast] [--json]\n"
	  "            [--debug LEVEL[,ASSERT]] [-c \"CMD; CMD; ...\"]\n"
	  "  sensorctl [--device DIR] [--channel N] [--time HH:MM] [--fast]\n"
	  "            [--debug LEVEL[,ASSERT]] serve [--listen HOST:PORT]\n"
	  "  sensorctl make-device DIR [--kind ipc|dome|thermal|lpr] [--force]\n"
	  "  sensorctl --help\n";

/// Walks the arguments, handing out option values.
class ArgReader
{
public:
	ArgReader(int argc, char **argv) : m_args(argv + 1, argv + argc) { }

	bool done() const { return m_next >= m_args.size(); }
	const std::string &next() { return m_args[m_next++]; }

	bool value(const std::string &option, std::string &out, std::string &error)
	{
		if (done()) {
			error = option + " needs a value";
			return false;
		}
		out = next();
		return true;
	}

private:
	std::vector<std::string> m_args;
	std::size_t m_next = 0;
};

bool parseDebug(const std::string &text, std::pair<int, int> &out)
{
	std::size_t comma = text.find(',');
	int level = 0;
	int assertions = 0;
	if (!parseInt(text.substr(0, comma), -1, 7, level))
		return false;
	if (comma != std::string::npos && !parseInt(text.substr(comma + 1), 0, 1, assertions))
		return false;
	out = { level, assertions };
	return true;
}

bool parseSessionOption(const std::string &option, ArgReader &args, SessionOptions &out,
			std::string &error)
{
	std::string value;
	if (option == "--fast") {
		out.fast = true;
		return true;
	}
	if (option == "--json") {
		out.json = true;
		return true;
	}
	if (option != "--device" && option != "--channel" && option != "--time"
	    && option != "--debug" && option != "-c") {
		error = "unknown option " + option;
		return false;
	}
	if (!args.value(option, value, error))
		return false;
	if (option == "--device") {
		out.device = value;
		out.deviceGiven = true;
		if (value.empty())
			error = "--device needs a directory";
	} else if (option == "--channel") {
		if (!parseInt(value, 1, kMaxChannel, out.channel))
			error = "--channel: \"" + value + "\" is not a channel from 1 to "
				+ std::to_string(kMaxChannel);
	} else if (option == "--time") {
		int hour = 0;
		int minute = 0;
		if (parseClock(value, hour, minute))
			out.time = std::make_pair(hour, minute);
		else
			error = "--time: \"" + value + "\" is not a time HH:MM from 00:00 to 23:59";
	} else if (option == "--debug") {
		std::pair<int, int> debug;
		if (parseDebug(value, debug))
			out.debug = debug;
		else
			error = "--debug: \"" + value
				+ "\" is not LEVEL (-1 to 7) or LEVEL,ASSERT (0 or 1)";
	} else {
		out.commands = value;
	}
	return error.empty();
}

bool isKnownKind(const std::string &kind)
{
	return kind == "ipc" || kind == "dome" || kind == "thermal" || kind == "lpr";
}

bool parseMakeDevice(ArgReader &args, MakeDeviceOptions &out, std::string &error)
{
	while (!args.done()) {
		std::string arg = args.next();
		if (arg == "--force") {
			out.force = true;
		} else if (arg == "--kind") {
			if (!args.value(arg, out.kind, error))
				return false;
		} else if (arg.starts_with("-")) {
			error = "make-device: unknown option " + arg;
			return false;
		} else if (out.dir.empty() && !arg.empty()) {
			out.dir = arg;
		} else {
			error = "make-device: unexpected argument \"" + arg + "\"";
			return false;
		}
	}
	if (out.dir.empty())
		error = "make-device needs a directory";
	else if (!isKnownKind(out.kind))
		error = "make-device: --kind must be ipc, dome, thermal or lpr, not \"" + out.kind
			+ "\"";
	return error.empty();
}

bool parseServe(ArgReader &args, const SessionOptions &session, ServeOptions &out,
		std::string &error)
{
	if (session.commands) {
		error = "serve takes its commands from the web page, not from -c";
		return false;
	}
	while (!args.done()) {
		std::string arg = args.next();
		std::string value;
		if (arg != "--listen") {
			error = "serve: unexpected argument \"" + arg + "\"";
			return false;
		}
		if (!args.value(arg, value, error))
			return false;
		if (!parseListenAddress(value, out.listen)) {
			error = "--listen: \"" + value
				+ "\" is not HOST:PORT with a port from 0 to 65535";
			return false;
		}
	}
	return true;
}

} // namespace

bool parseInvocation(int argc, char **argv, Invocation &out, std::string &error)
{
	ArgReader args(argc, argv);
	if (!args.done() && std::string(argv[1]) == "make-device") {
		args.next();
		out.kind = Invocation::Kind::makeDevice;
		return parseMakeDevice(args, out.makeDevice, error);
	}
	while (!args.done()) {
		std::string arg = args.next();
		if (arg == "--help" || arg == "-h") {
			out.kind = Invocation::Kind::help;
			return true;
		}
		if (arg == "serve") {
			out.kind = Invocation::Kind::serve;
			return parseServe(args, out.session, out.serve, error);
		}
		if (!arg.starts_with("-")) {
			error = "unexpected argument \"" + arg + "\"";
			return false;
		}
		if (!parseSessionOption(arg, args, out.session, error))
			return false;
	}
	return true;
}

const char *usageText()
{
	return kUsage;
}
