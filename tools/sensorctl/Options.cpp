/*
 * Turns argv into an Invocation: CLI11 fills the fields while it reads the options, and a second
 * pass then checks what concerns several options or a whole subcommand. parseInvocation registers
 * the options, parses, picks the kind and ends with checkInvocation. A fault arrives either as an
 * exception of the parse or as a text from the checks, and both end up in the error string. A
 * refused line may leave the result partly filled, so it counts only after true.
 */
#include "tools/sensorctl/Options.h"

#include <functional>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/control/Numbers.h"

namespace {

// The kinds named here are repeated in isKnownKind and in a message of checkInvocation; a new kind
// has to go into all three.
const char *const kUsage
	= "usage:\n"
	  "  sensorctl [--device DIR] [--channel N] [--time HH:MM] [--fast] [--json]\n"
	  "            [--debug LEVEL[,ASSERT]] [-c \"CMD; CMD; ...\"]\n"
	  "  sensorctl [--device DIR] [--channel N] [--time HH:MM] [--fast]\n"
	  "            [--debug LEVEL[,ASSERT]] serve [--listen HOST:PORT]\n"
	  "            [--onvif HOST:PORT --onvif-users FILE]\n"
	  "  sensorctl make-device DIR [--kind ipc|dome|thermal|lpr] [--force]\n"
	  "  sensorctl --help\n";

bool parseDebug(const std::string &text, std::pair<int, int> &out)
{
	// Without a comma, substr gets npos and takes the whole text, and the assertion switch stays
	// 0: "3" gives {3, 0} and "3,1" gives {3, 1}.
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

bool isKnownKind(const std::string &kind)
{
	return kind == "ipc" || kind == "dome" || kind == "thermal" || kind == "lpr";
}

/// A value option that parses its text with \a parse; \a reason says why a text was refused.
CLI::Option *addParsed(CLI::App &app, const std::string &name,
		       std::function<bool(const std::string &)> parse, const std::string &reason)
{
	// The check runs before the callback, so parse sees an accepted value more than once and must
	// be repeatable. The callback can ignore the answer, because a refused text has already ended
	// the parse.
	auto check = [parse, reason](const std::string &value) {
		return parse(value) ? std::string() : "\"" + value + "\" " + reason;
	};
	return app
		.add_option_function<std::string>(
			name, [parse](const std::string &value) { parse(value); })
		->check(check)
		->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void addSessionOptions(CLI::App &app, SessionOptions &out)
{
	app.add_option("--device", out.device)
		->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
	addParsed(
		app, "--channel",
		[&out](const std::string &v) { return parseInt(v, 1, kMaxChannel, out.channel); },
		"is not a channel from 1 to " + std::to_string(kMaxChannel));
	addParsed(
		app, "--time",
		[&out](const std::string &v) {
			int hour = 0;
			int minute = 0;
			if (!parseClock(v, hour, minute))
				return false;
			out.time = std::make_pair(hour, minute);
			return true;
		},
		"is not a time HH:MM from 00:00 to 23:59");
	addParsed(
		app, "--debug",
		[&out](const std::string &v) {
			std::pair<int, int> debug;
			if (!parseDebug(v, debug))
				return false;
			out.debug = debug;
			return true;
		},
		"is not LEVEL (-1 to 7) or LEVEL,ASSERT (0 or 1)");
	app.add_flag("--fast", out.fast);
	app.add_flag("--json", out.json);
	app.add_option_function<std::string>("-c", [&out](const std::string &v) {
		   out.commands = v;
	   })->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

/// The first argument that no option took, as "unknown option" or "unexpected argument".
std::string extraArgument(const CLI::App &app, const std::string &prefix)
{
	std::vector<std::string> extras = app.remaining();
	if (extras.empty())
		return {};
	const std::string &arg = extras.front();
	return prefix
		+ (arg.starts_with("-") ? "unknown option " + arg
					: "unexpected argument \"" + arg + "\"");
}

/// The message of a parse error in this program's words.
std::string parseErrorText(const CLI::ParseError &error)
{
	std::string text = error.what();
	// The library's text begins with the option name and a colon, so what is left is for example
	// "--channel needs a value". Other errors, such as a refused check, keep their text.
	if (dynamic_cast<const CLI::ArgumentMismatch *>(&error))
		return text.substr(0, text.find(':')) + " needs a value";
	return text;
}

/// What the parsed line misses or holds wrongly; empty when it is sound.
std::string checkInvocation(const CLI::App &app, const CLI::App &make, const CLI::App &serve,
			    const Invocation &out)
{
	if (serve.parsed()) {
		if (std::string extra = extraArgument(serve, "serve: "); !extra.empty())
			return extra;
		if (out.session.commands)
			return "serve takes its commands from the web page, not from -c";
		// True when exactly one of the two is given; both or neither pass.
		if (out.serve.onvif.has_value() != !out.serve.onvifUsers.empty())
			return "serve: --onvif and --onvif-users FILE go together";
	}
	if (make.parsed()) {
		if (std::string extra = extraArgument(make, "make-device: "); !extra.empty())
			return extra;
		if (out.makeDevice.dir.empty())
			return "make-device needs a directory";
		if (!isKnownKind(out.makeDevice.kind))
			return "make-device: --kind must be ipc, dome, thermal or lpr, not \""
				+ out.makeDevice.kind + "\"";
		// make-device is done here, so the device check below concerns only session and serve.
		return {};
	}
	if (std::string extra = extraArgument(app, ""); !extra.empty())
		return extra;
	if (out.session.device.empty())
		return "--device needs a directory";
	return {};
}

} // namespace

bool parseInvocation(int argc, char **argv, Invocation &out, std::string &error)
{
	CLI::App app("sensorctl");
	// Takes away the built-in help flag, which would leave the parse by an exception; the plain
	// flag below lets help be a normal, successful result.
	app.set_help_flag();
	// Leftover arguments are collected instead of thrown, so that extraArgument can word them.
	app.allow_extras();
	bool help = false;
	app.add_flag("-h,--help", help);
	addSessionOptions(app, out.session);
	CLI::Option *device = app.get_option("--device");

	CLI::App *make = app.add_subcommand("make-device");
	make->set_help_flag();
	make->allow_extras();
	make->add_option("dir", out.makeDevice.dir);
	make->add_option("--kind", out.makeDevice.kind)
		->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
	make->add_flag("--force", out.makeDevice.force);

	CLI::App *serve = app.add_subcommand("serve");
	serve->set_help_flag();
	serve->allow_extras();
	addParsed(
		*serve, "--listen",
		[&out](const std::string &v) { return parseListenAddress(v, out.serve.listen); },
		"is not HOST:PORT with a port from 0 to 65535");
	addParsed(
		*serve, "--onvif",
		[&out](const std::string &v) {
			ListenAddress address;
			if (!parseListenAddress(v, address))
				return false;
			out.serve.onvif = address;
			return true;
		},
		"is not HOST:PORT with a port from 0 to 65535");
	serve->add_option("--onvif-users", out.serve.onvifUsers)
		->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
	try {
		app.parse(argc, argv);
	} catch (const CLI::ParseError &parseError) {
		error = parseErrorText(parseError);
		return false;
	}
	// The count, known only after the parse, tells an explicit "--device ./sensor-device" from the
	// same default text.
	out.session.deviceGiven = device->count() > 0;
	// Help returns before checkInvocation, so it works even beside arguments that would be
	// refused.
	if (help) {
		out.kind = Invocation::Kind::help;
		return true;
	}
	// With neither subcommand the kind keeps the value it came with, session by default.
	if (make->parsed())
		out.kind = Invocation::Kind::makeDevice;
	if (serve->parsed())
		out.kind = Invocation::Kind::serve;
	error = checkInvocation(app, *make, *serve, out);
	return error.empty();
}

const char *usageText()
{
	return kUsage;
}
