/*
 * Runs a command session against one device, from its preparation to the exit status. runSession
 * first calls prepareSession, which takes the lock, starts the simulation and fills the module
 * that the controller is then built from. runController feeds command lines from the options, a
 * pipe or a terminal to either the text or the JSON executor. Both executors report a CommandEnd,
 * which is folded into two flags that decide the status. The lock object lives in runSession, so
 * it outlasts the controller.
 */
#include "tools/sensorctl/Session.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "config/sensor.h"
#include "controller/ISensorController.h"
#include "sim/sim.h"
#include "tools/control/Controls.h"
#include "tools/sensorctl/CommandTable.h"
#include "tools/sensorctl/Console.h"
#include "tools/sensorctl/Device.h"
#include "tools/sensorctl/JsonText.h"
#include "tools/sensorctl/LineEditor.h"

namespace {

std::string trimmed(const std::string &text)
{
	const char *blanks = " \t\r\n";
	// Text made of blanks alone has no character to keep, and returning here keeps npos out of the
	// arithmetic below.
	std::size_t first = text.find_first_not_of(blanks);
	if (first == std::string::npos)
		return {};
	// For "  wait 3 " the first kept index is 2 and the last is 7, so the length is 7 - 2 + 1 = 6.
	return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void printResult(const Result &result)
{
	startFreshLine();
	std::string out = result.line.empty() ? "=>\n" : "=> " + result.line + "\n";
	out += result.body;
	if (!result.body.empty() && result.body.back() != '\n')
		out += '\n';
	std::fputs(out.c_str(), stdout);
	std::fflush(stdout);
}

void reportMalformed(const std::string &line, const std::string &reason)
{
	std::fprintf(stderr, "sensorctl: %s: %s\n", line.c_str(), reason.c_str());
}

/// Runs one command line and prints its "=> " lines; how it ended.
CommandEnd executeText(Context &context, const std::string &line)
{
	// A CommandError is caught here, so a malformed line ends that command but not the session.
	try {
		Result result = runCommand(context, line);
		printResult(result);
		return endOf(result);
	} catch (const CommandError &error) {
		startFreshLine();
		std::printf("=> error: %s\n", error.what());
		std::fflush(stdout);
		reportMalformed(line, error.what());
		return CommandEnd::Malformed;
	}
}

/// Runs one command line and prints its JSON line on \a out; how it ended.
CommandEnd executeJson(Context &context, const std::string &line, FILE *out)
{
	JsonRun run = runJson(context, line);
	std::string text = jsonText(run.line) + "\n";
	std::fputs(text.c_str(), out);
	std::fflush(out);
	// The "error" field is read only for a malformed command; a failed one is reported through its
	// JSON line alone.
	if (run.end == CommandEnd::Malformed)
		reportMalformed(line, run.line["error"].get<std::string>());
	return run.end;
}

/// The exit status of a run: a malformed command outweighs a failed one.
int exitStatusOf(bool malformed, bool failed)
{
	if (malformed)
		return kExitMalformed;
	return failed ? kExitFailed : kExitOk;
}

/// Feeds the commands to \a run until the input ends or a command quits.
template <typename Run>
void forEachCommand(const SessionOptions &options, Context &context, Run run)
{
	// The result says whether to go on, not whether the line ran: blank lines and those starting
	// with # are skipped and the input continues.
	auto feed = [&](const std::string &raw) {
		std::string line = trimmed(raw);
		if (!line.empty() && line[0] != '#')
			run(line);
		return !context.quit;
	};
	if (options.commands) {
		const std::string &text = *options.commands;
		// "a;b" has size 3 and gives "a" from 0, then "b" from 2, and the next begin of 4 ends the
		// loop. After a trailing semicolon begin equals the size, which yields an empty piece that
		// feed skips. There is no quoting, so a semicolon splits the text wherever it stands.
		for (std::size_t begin = 0; begin <= text.size();) {
			std::size_t end = text.find(';', begin);
			if (end == std::string::npos)
				end = text.size();
			if (!feed(text.substr(begin, end - begin)))
				return;
			begin = end + 1;
		}
		return;
	}
	std::string line;
	if (!::isatty(STDIN_FILENO)) {
		while (std::getline(std::cin, line))
			if (!feed(line))
				return;
		return;
	}
	std::fprintf(stderr, "sensorctl: type help for the commands, quit or Ctrl-D to leave\n");
	LineEditor editor;
	startFreshLine();
	while (editor.readLine("sensor> ", line)) {
		if (!feed(line))
			return;
		startFreshLine();
	}
}

/// Builds the controller, runs the commands, tears it down; the exit status.
/// With \a jsonOut the results are JSON lines on that stream.
int runController(const SessionOptions &options, const ModuleConfigure &module, FILE *jsonOut)
{
	std::unique_ptr<ISensorController> controller = startController(options, module);
	Controls controls(*controller, options.channel, schemeCount(module));
	Context context{ *controller, controls, waitScale(options), schemeCount(module) };
	bool malformed = false;
	bool failed = false;
	forEachCommand(options, context, [&](const std::string &line) {
		const CommandEnd end = jsonOut ? executeJson(context, line, jsonOut)
					       : executeText(context, line);
		// The flags only ever go from false to true, so later successes don't hide an earlier
		// error, and the commands after a malformed one still run.
		malformed = malformed || end == CommandEnd::Malformed;
		failed = failed || end == CommandEnd::Failed;
	});
	controller->uinit();
	controller.reset();
	return exitStatusOf(malformed, failed);
}

} // namespace

int schemeCount(const ModuleConfigure &module)
{
	u32 count = kDefaultSchemeSum;
	// The default is set again on failure, so nothing a failed lookup may have left in count is
	// used.
	if (getDetailFieldTou32(module.getDetail().c_str(), "max_scheme", &count) != 0)
		count = kDefaultSchemeSum;
	return static_cast<int>(std::min(count, kMaxSchemeSum));
}

std::unique_ptr<ISensorController> startController(const SessionOptions &options,
						   const ModuleConfigure &module)
{
	auto controller = std::make_unique<ISensorController>();
	// The channel and the stream module are set before init runs. A failing init only prints a
	// warning, and the caller still gets the controller.
	controller->setChannelID(options.channel);
	controller->setVideoStreamModule(&sim::videoStream());
	if (!controller->init(module))
		std::fprintf(stderr, "sensorctl: init reported a failure; going on\n");
	return controller;
}

int runSession(const SessionOptions &options)
{
	DeviceLock lock;
	ModuleConfigure module;
	if (const int status = prepareSession(options, lock, module); status != kExitOk)
		return status;
	FILE *jsonOut = nullptr;
	// takeStdoutForResults is called only when JSON is asked for, so a null jsonOut further down
	// means text output rather than an error.
	if (options.json && !(jsonOut = takeStdoutForResults())) {
		std::fprintf(stderr, "sensorctl: cannot set standard output aside for --json\n");
		return kExitDevice;
	}
	int status = runController(options, module, jsonOut);
	if (jsonOut)
		std::fclose(jsonOut);
	return status;
}

int prepareSession(const SessionOptions &options, DeviceLock &lock, ModuleConfigure &module)
{
	std::string error;
	// The lock is tried only once the device directory is ready, and the simulation below starts
	// only with the lock held.
	if (!prepareDeviceDir(options, error) || !lock.take(options.device, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		return kExitDevice;
	}
	startSimulation(options);
	if (options.debug && !writeDebugSign(options.debug->first, options.debug->second, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		return kExitDevice;
	}
	if (!readModuleConfig(options.channel, module, error)) {
		std::fprintf(stderr, "sensorctl: %s\n", error.c_str());
		return kExitDevice;
	}
	return kExitOk;
}
