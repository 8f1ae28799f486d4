// The rows of the command table.
#include "tools/sensorctl/CommandTable.h"

#include <climits>

#include "controller/ISensorController.h"
#include "platform/SensorZoomFocusParam.h"
#include "tools/control/Controls.h"
#include "tools/control/Numbers.h"
#include "tools/sensorctl/ControlList.h"
#include "tools/sensorctl/Parameters.h"

namespace {

// The bounds for commands that leave the range to the controller. They are long long to suit
// Args::integer, which parses in that type before it narrows to int.
constexpr long long kIntMin = INT_MIN;
constexpr long long kIntMax = INT_MAX;

// Prints the number whatever it is. No failure words are attached, so even a negative value ends
// as Done.
Result intResult(long long value)
{
	return { std::to_string(value), {}, value };
}

/// "true TEXT" with \a data for a successful read, "false (MEANING)" otherwise.
Result readOut(bool ok, const std::string &text, Json data)
{
	// On failure text and data are dropped, so callers may build them from their initial values
	// without checking ok first.
	if (!ok)
		return unreadResult();
	return { text.empty() ? "true" : "true " + text, {}, std::move(data) };
}

/// Reads one int through \a get and prints it as "true V" or "false".
template <typename Get> Result readInt(Get get)
{
	// Starts at 0 because the value is turned into text below even when get fails.
	int value = 0;
	bool ok = get(value);
	return readOut(ok, std::to_string(value), value);
}

// Passes the text to the controller as written, without the reading of names and values that
// setByText offers.
Result setRaw(Context &c, const Args &a, bool save)
{
	const int result = c.controller.setParameters(a.text(0), save);
	// The set bypassed Controls, so it is told here. This happens before the code is examined,
	// hence also after a failure.
	c.controls.changed();
	return codeResult(result);
}

/// A pair text that the library made, or "false (MEANING)".
Result pairResult(bool ok, const std::string &text)
{
	// The pairs are the whole result line, without the "true" that readOut puts in front; scripts
	// get them as an object.
	return ok ? Result{ text, {}, pairObject(text) } : unreadResult();
}

Result setLock(Context &c, bool on)
{
	// The parameter is filled from the controller first and only the lock flag is changed, so the
	// other settings go back as they were read.
	SensorZoomFocusParam param;
	c.controller.getSensorZoomFocusParam(param);
	param.setLockZoomFocusEnable(on);
	return codeResult(c.controller.setSensorZoomFocusParam(param));
}

using C = Context;
using A = Args;

// Row order matters, because runCommand takes the first form that fits. "set TEXT" placed before
// "set TEXT nosave" would swallow "nosave" as part of its text, and "focus POS" before "focus far"
// would reject "far" as a bad integer. Handlers are lambdas without captures, as they must convert
// to the plain function pointer Handler. The index they give to Args counts placeholders, so 0 is
// the first one even after a literal.
const Command kCommands[] = {
	// Parameters and schemes
	{ "set TEXT nosave", [](C &c, const A &a) { return setByText(c, a.text(0), false); },
	  "apply pairs (KEY,VALUE) or NAME=VALUE items without recording them in the scheme",
	  "set brightness=70 nosave" },
	{ "set TEXT", [](C &c, const A &a) { return setByText(c, a.text(0), true); },
	  "apply pairs such as (34,60) or brightness=60 mirror=\"Rotate 180\" and record them in "
	  "the current scheme, in memory until flush",
	  "set brightness=60 mirror=\"Rotate 180\"" },
	{ "set-raw TEXT nosave", [](C &c, const A &a) { return setRaw(c, a, false); },
	  "hand any text to the library's pair reader, without saving", "set-raw (34,70) nosave" },
	{ "set-raw TEXT", [](C &c, const A &a) { return setRaw(c, a, true); },
	  "hand any text to the library's pair reader unchanged", "set-raw x(34,60)y" },
	{ "get KEYLIST", [](C &c, const A &a) { return getByText(c, a.text(0)); },
	  "read controls by name or key: brightness contrast, or a key list such as (34,35)",
	  "get brightness contrast" },
	{ "all",
	  [](C &c, const A &) {
		  std::string out;
		  bool ok = c.controller.getAllParameters(out);
		  return pairResult(ok, out);
	  },
	  "every parameter of the current scheme", "all" },
	{ "scheme",
	  [](C &c, const A &) {
		  // The inner lambda may capture c by reference because readInt calls it before the
		  // handler returns.
		  return readInt([&](int &v) { return c.controller.getParamScheme(v); });
	  },
	  "the current scheme", "scheme" },
	{ "scheme N",
	  [](C &c, const A &a) {
		  // The upper bound is included: with a schemeCount of 4, the user schemes are 0 to 3 and
		  // 4 is the factory set. A number outside the range throws CommandError before the switch
		  // is tried.
		  return boolResult(c.controls.switchScheme(a.integer(0, 0, c.schemeCount)));
	  },
	  "switch to scheme N (the last one is the factory set); flush then saves scheme N",
	  "scheme 1" },
	{ "mode",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getParamMode(v); });
	  },
	  "the scheme automation mode", "mode" },
	{ "mode N",
	  [](C &c, const A &a) { return boolResult(c.controls.setMode(a.integer(0, 0, 1))); },
	  "0 stops the scheme automation, 1 runs it", "mode 0" },
	{ "flush", [](C &c, const A &) { return codeResult(c.controller.flush()); },
	  "save the current scheme, and only it, to its file: what a restart loads", "flush" },
	{ "restore KEY",
	  [](C &c, const A &a) { return codeResult(c.controller.restore(a.key(0))); },
	  "re-send the value the current scheme records for one key", "restore brightness" },
	{ "restore-ae", [](C &c, const A &) { return boolResult(c.controller.restoreAeMode()); },
	  "restore the exposure mode keys", "restore-ae" },
	{ "revert",
	  [](C &c, const A &) { return boolResult(c.controller.resetToLastParameters()); },
	  "reapply the current scheme's saved file", "revert" },
	{ "reset", [](C &c, const A &) { return boolResult(c.controller.resetParameters()); },
	  "factory reset: delete every channel's parameter files and start again", "reset" },
	// UI files and ranges
	{ "list", [](C &c, const A &) { return listControls(c); },
	  "the controls of the UI style by tab: ranges, default, current value, options", "list" },
	{ "style",
	  [](C &c, const A &) {
		  // The style goes into the body with an empty result line, since it can span many lines;
		  // scripts get the same text as one JSON string.
		  std::string style = c.controller.getUIStyleFile();
		  return Result{ {}, style, style };
	  },
	  "the UI style, on the lines after the result line", "style" },
	{ "range CMD",
	  [](C &c, const A &a) {
		  int def = 0;
		  std::string range;
		  // key() accepts a control name as well as a number and throws for an unknown one, so the
		  // controller is asked only about a key that was resolved.
		  bool ok = c.controller.getSensorParamRange(a.key(0), def, range);
		  // The space is added only when there are values: a default of 5 with an empty range
		  // prints "true 5" with nothing trailing.
		  std::string text = std::to_string(def) + (range.empty() ? "" : " " + range);
		  return readOut(ok, text,
				 { { "default", def }, { "values", rangeValues(range) } });
	  },
	  "default and allowed values of 49, 50, 82 or 1537", "range max_shutter" },
	{ "dn",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getDNState(v); });
	  },
	  "day/night state (0 day)", "dn" },
	// Lens
	{ "focus far", [](C &c, const A &) { return boolResult(c.controller.focusFar()); },
	  "focus step far", "focus far" },
	{ "focus near", [](C &c, const A &) { return boolResult(c.controller.focusNear()); },
	  "focus step near", "focus near" },
	{ "focus",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getFocusValue(v); });
	  },
	  "focus motor position", "focus" },
	{ "focus POS",
	  [](C &c, const A &a) {
		  // Any int is passed on, and a refusal by the controller comes back as "false (MEANING)".
		  // A number beyond int, such as 3000000000, is a malformed command instead and never
		  // reaches the controller.
		  return boolResult(c.controller.setFocusValue(a.integer(0, kIntMin, kIntMax)));
	  },
	  "move the focus motor", "focus 300" },
	{ "focus-mode",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getFocusMode(v); });
	  },
	  "focus mode", "focus-mode" },
	{ "focus-mode M",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setFocusMode(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the focus mode", "focus-mode 0" },
	{ "zoom in", [](C &c, const A &) { return boolResult(c.controller.zoomIn()); },
	  "zoom step in", "zoom in" },
	{ "zoom out", [](C &c, const A &) { return boolResult(c.controller.zoomOut()); },
	  "zoom step out", "zoom out" },
	{ "zoom",
	  [](C &c, const A &) {
		  // One call fills both values, so readInt, which handles a single int, does not serve
		  // here.
		  int position = 0;
		  int ratio = 0;
		  bool ok = c.controller.getZoomValue(position, ratio);
		  // A position of 24576 with a ratio of 3 prints "true 24576 3", while scripts get the two
		  // as named members.
		  return readOut(ok, std::to_string(position) + " " + std::to_string(ratio),
				 { { "position", position }, { "ratio", ratio } });
	  },
	  "zoom motor position and ratio", "zoom" },
	{ "zoom POS",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setZoomValue(a.integer(0, kIntMin, kIntMax)));
	  },
	  "move the zoom motor", "zoom 24576" },
	{ "iris up", [](C &c, const A &) { return boolResult(c.controller.irisUp()); },
	  "open the iris a step", "iris up" },
	{ "iris down", [](C &c, const A &) { return boolResult(c.controller.irisDown()); },
	  "close the iris a step", "iris down" },
	{ "iris",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getIrisValue(v); });
	  },
	  "iris position", "iris" },
	{ "iris V",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setIrisValue(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the iris position", "iris 1024" },
	// Exposure and light
	{ "shutter up", [](C &c, const A &) { return boolResult(c.controller.shutterUp()); },
	  "the next value of the allowed shutter list", "shutter up" },
	{ "shutter down", [](C &c, const A &) { return boolResult(c.controller.shutterDown()); },
	  "the previous value of the allowed shutter list", "shutter down" },
	{ "shutter",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getShutterValue(v); });
	  },
	  "index of the slowest shutter in the allowed list", "shutter" },
	{ "shutter I",
	  [](C &c, const A &a) {
		  // Takes a place in the allowed list, not a shutter time, and the same kind of number
		  // that "shutter" prints.
		  return boolResult(c.controller.setShutterValue(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the slowest shutter by its index in the allowed list", "shutter 6" },
	{ "ir",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getIRSwitch(v); });
	  },
	  "infrared switch", "ir" },
	{ "ir V",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setIRSwitch(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the infrared switch (white light goes off)", "ir 1" },
	{ "white",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getWhiteSwitch(v); });
	  },
	  "white light switch", "white" },
	{ "white V",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setWhiteSwitch(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the white light switch (infrared goes off)", "white 1" },
	{ "white-mode",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getWhiteMode(v); });
	  },
	  "white light mode", "white-mode" },
	{ "white-mode M",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setWhiteMode(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the white light mode", "white-mode 1" },
	{ "mirror",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getMirrorValue(v); });
	  },
	  "mirror mode", "mirror" },
	{ "mirror M",
	  [](C &c, const A &a) {
		  // Goes straight to the controller and, unlike "set mirror=...", also saves the scheme,
		  // so no separate flush is needed.
		  return boolResult(c.controller.setMirrorMode(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the mirror mode, record it and save the current scheme (a flush)", "mirror 1" },
	{ "beaway",
	  [](C &c, const A &) {
		  return readInt([&](int &v) { return c.controller.getBeaway(v); });
	  },
	  "beaway value", "beaway" },
	{ "wdr",
	  [](C &c, const A &) { return readInt([&](int &v) { return c.controller.getWDR(v); }); },
	  "WDR mode", "wdr" },
	{ "dn-mode M",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setDNMode(a.integer(0, kIntMin, kIntMax)));
	  },
	  "set the day/night mode", "dn-mode 1" },
	{ "lock on", [](C &c, const A &) { return setLock(c, true); }, "lock zoom and focus",
	  "lock on" },
	{ "lock off", [](C &c, const A &) { return setLock(c, false); }, "unlock zoom and focus",
	  "lock off" },
	// Read-outs and tests
	{ "status", [](C &c, const A &) { return intResult(c.controller.getSensorStatus()); },
	  "1 while the controller is initialised", "status" },
	{ "type", [](C &c, const A &) { return intResult(c.controller.getSensorType()); },
	  "the module id", "type" },
	{ "version",
	  [](C &c, const A &) {
		  std::string version;
		  bool ok = c.controller.getCameraVerInf(version);
		  // An empty version that was read successfully prints a bare "true" and gives scripts an
		  // empty string.
		  return readOut(ok, version, version);
	  },
	  "the ISP's version text", "version" },
	{ "af-stat",
	  [](C &c, const A &) {
		  // Kept unsigned and not read through readInt, whose int could not hold values above
		  // 2147483647.
		  u32 value = 0;
		  bool ok = c.controller.getAFStatistic(value);
		  return readOut(ok, std::to_string(value), value);
	  },
	  "auto-focus statistic", "af-stat" },
	{ "exec CMD",
	  [](C &c, const A &a) {
		  // Parsed before the read starts, so a bad number throws without a call to the
		  // controller. CMD is a plain number here; control names are not accepted.
		  int cmd = a.integer(0, kIntMin, kIntMax);
		  return readInt([&](int &v) { return c.controller.getCmdExecStatus(cmd, v); });
	  },
	  "execution status of an IA command", "exec 1539" },
	{ "ptz STATE",
	  [](C &c, const A &a) {
		  return boolResult(c.controller.setPTZRunState(a.integer(0, kIntMin, kIntMax)));
	  },
	  "tell the lens whether the PTZ is moving", "ptz 1" },
	{ "check TEXT",
	  [](C &c, const A &a) {
		  // A local copy is handed over, and the output is built from it after the call, so it
		  // shows the text as the call left it.
		  std::string text = a.text(0);
		  int result = c.controller.SensorCheck(text);
		  // A result of 3 for "(5,2,0)" gives the line "3 (5,2,0)", to which failedResult adds "
		  // (failed with result 3)".
		  const std::string line = std::to_string(result) + " " + text;
		  Json data{ { "result", result }, { "text", text } };
		  if (result == 0)
			  return Result{ line, {}, std::move(data) };
		  // The image processor's own answer, not a result code of the controller.
		  return failedResult(line, std::move(data),
				      { "failed", "failed with result " + std::to_string(result) });
	  },
	  "sensor test command with a text such as (5,2,0)", "check (5,2,0)" },
	// Session
	{ "help",
	  [](C &, const A &) {
		  // The text is stored twice because a session prints the body and scripts read the data.
		  std::string text = helpText();
		  return Result{ {}, text, text };
	  },
	  "this list", "help" },
	{ "help COMMAND",
	  [](C &, const A &a) {
		  // COMMAND takes exactly one word, so "help focus" lists the forms of focus, while "help
		  // focus far" fits no help form shown here. An unknown name throws CommandError from
		  // helpText and ends like any other malformed line.
		  std::string text = helpText(a.text(0));
		  return Result{ {}, text, text };
	  },
	  "the forms of one command, each with an example", "help set" },
	{ "quit",
	  [](C &c, const A &) {
		  // Only raises a flag in the Context, so this command still returns its result normally;
		  // the session has to look at the flag afterwards.
		  c.quit = true;
		  return okResult();
	  },
	  "end the session", "quit" },
};

} // namespace

// Joins the two tables on the first call and returns the same rows from then on. The vector is
// static and const, so spans and references to its rows stay valid for the rest of the run.
std::span<const Command> commandTable()
{
	static const std::vector<Command> rows = [] {
		std::vector<Command> all(std::begin(kCommands), std::end(kCommands));
		const std::span<const Command> simulator = simulatorCommands();
		// The simulator's rows come last, so where both tables have a fitting form the
		// controller's is taken.
		all.insert(all.end(), simulator.begin(), simulator.end());
		return all;
	}();
	return rows;
}
