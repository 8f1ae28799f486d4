// The simulator's commands: the simulated ISP, clock and journal.
#include "tools/sensorctl/CommandTable.h"

#include "sim/sim.h"
#include "tools/control/Controls.h"
#include "tools/control/Numbers.h"
#include "tools/sensorctl/SimSteps.h"

namespace {

constexpr long long kMaxWait = 24 * 3600;

/// A "dynamic" statement (after an optional "ch=N") changes a range the ISP allows.
bool changesRanges(const std::string &statement)
{
	std::size_t verb = statement.starts_with("ch=") ? statement.find(' ') : 0;
	if (verb == std::string::npos)
		return false;
	verb = statement.find_first_not_of(' ', verb);
	return verb != std::string::npos && statement.compare(verb, 8, "dynamic ") == 0;
}

Result simStatement(Context &c, const Args &a)
{
	if (!sim::applyConfLine(a.text(0)))
		throw CommandError("not a camera.conf statement: \"" + a.text(0) + "\"");
	if (changesRanges(a.text(0)))
		c.controls.recheckRules();
	return okResult();
}

/// "ok" when every second passed; a failure naming how many did when the wait was ended.
Result simWait(Context &c, const Args &a)
{
	const long seconds = a.integer(0, 0, kMaxWait);
	const long passed = passSimulatedSeconds(seconds, c.waitScale, c.betweenSlices);
	if (passed == seconds)
		return okResult();
	return failedResult("stopped", Json{ { "passed", passed }, { "seconds", seconds } },
			    ResultWords{ "stopped",
					 "the wait was ended after " + std::to_string(passed)
						 + " of " + std::to_string(seconds) + " seconds" });
}

Result simTime(Context &, const Args &a)
{
	int hour = 0;
	int minute = 0;
	if (!parseClock(a.text(0), hour, minute))
		throw CommandError("HH:MM must be a time from 00:00 to 23:59, not \"" + a.text(0)
				   + "\"");
	sim::setLocalTime(hour, minute);
	return okResult();
}

using C = Context;
using A = Args;

const Command kSimulatorCommands[] = {
	{ "sim time HH:MM", simTime, "move the simulated local clock", "sim time 21:30" },
	{ "sim mark TEXT",
	  [](C &, const A &a) {
		  sim::journalMark(a.text(0));
		  return okResult();
	  },
	  "write \"mark TEXT\" into the journal", "sim mark before-switch" },
	{ "sim STATEMENT", simStatement,
	  "apply a camera.conf statement to the simulated ISP, or a fault to the simulated flash "
	  "(sim fault write nospace [after=N], sim fault off)",
	  "sim dn night" },
	{ "wait N", simWait, "let N simulated seconds (N passes of the scheme thread) pass",
	  "wait 3" },
};

} // namespace

std::span<const Command> simulatorCommands()
{
	return kSimulatorCommands;
}
