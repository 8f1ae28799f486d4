// The image-settings page: tabs and controls drawn from the live style, values
// from the event stream, every change sent as a command of the command table.
"use strict";

/// The page token of this run of the server; a restarted server draws a new one.
let token = document.querySelector('meta[name="sensor-token"]').content;
const byId = (id) => document.getElementById(id);

/// key (text) -> { kind, input, row, why, output, unit, enables, emptyChoice,
/// allowed (the ISP's list a slider runs over), min, max }
const controls = new Map();
/// key (text) -> the values the ISP allows, from the command "list"
let allowedLists = {};
/// key (text) -> current value of the current scheme
const values = {};
/// key (text) -> changes of this page still on their way; the stream's older
/// values must not put such a control back meanwhile.
const changing = new Map();
/// key (text) -> the stream's last value held back while changes were on their way
const heldBack = new Map();
let schemeCount = 0;
/// The state last shown; a refused scheme or mode change shows its choice again.
let shownState = null;

/* Talking to the server */

/// Requests go one after the other, so quick changes reach the device in order.
let sending = Promise.resolve();

function run(commands) {
	const result = sending.then(() => send(commands));
	sending = result.catch(() => {});
	return result;
}

function post(commands) {
	return fetch("/api/run", {
		method: "POST",
		headers: { "Content-Type": "application/json", "X-Sensor-Token": token },
		body: JSON.stringify({ commands }),
	});
}

/// Fetches the token of the server now running; false when it gave none.
async function refreshToken() {
	try {
		const response = await fetch("/api/token");
		const body = await response.json();
		if (!response.ok || typeof body.token !== "string")
			return false;
		token = body.token;
		return true;
	} catch (error) {
		return false;
	}
}

async function send(commands) {
	let response = await post(commands);
	// A server that restarted has a new token: fetch it and try once more.
	if (response.status === 403 && (await refreshToken()))
		response = await post(commands);
	const body = await response.json().catch(() => ({}));
	if (!response.ok)
		throw new Error(body.error || "the server answered " + response.status);
	return body.results;
}

/// Runs one command; its result object, or null after handing why it failed
/// to \a refused (by default the notice line).
async function runResult(command, refused = (text) => notify(text, true)) {
	try {
		const [result] = await run([command]);
		return result;
	} catch (error) {
		refused(error.message);
		return null;
	}
}

/// Runs one command; its result, or null after showing why it failed.
async function runOne(command) {
	const result = await runResult(command);
	return result === null ? null : result.result;
}

function notify(text, isError = false) {
	const notice = byId("notice");
	notice.textContent = text;
	notice.className = isError ? "error" : "";
}

/* Result codes in words: the server's, in its "meaning" of a failing code */

function sentence(text) {
	return text.charAt(0).toUpperCase() + text.slice(1);
}

function meaningText(result) {
	const words = result.meaning ? result.meaning.text : "failed with result " + result.result;
	return sentence(words) + " (" + result.result + ").";
}

/* Controls */

function numberAttribute(element, name) {
	const text = element.getAttribute(name);
	return text === null || text === "" ? null : Number(text);
}

function makeRow(key, label, kind) {
	const row = document.createElement("div");
	row.className = "control " + kind;
	row.dataset.key = key;
	const name = document.createElement("label");
	name.htmlFor = "control-" + key;
	name.textContent = label;
	row.append(name);
	return row;
}

function makeInput(key, element, kind) {
	const id = "control-" + key;
	if (kind === "combo") {
		const select = document.createElement("select");
		for (const option of element.getElementsByTagName("option")) {
			const item = document.createElement("option");
			item.value = option.getAttribute("index");
			item.textContent = option.getAttribute("label") || item.value;
			select.append(item);
		}
		select.id = id;
		return select;
	}
	const input = document.createElement("input");
	input.id = id;
	if (kind === "switch") {
		input.type = "checkbox";
		input.setAttribute("role", "switch");
		return input;
	}
	input.type = kind === "slider" ? "range" : "number";
	const allowed = allowedLists[key];
	if (kind === "slider" && allowed && allowed.length > 0) {
		// A slider over the indexes of the ISP's allowed list.
		input.min = 0;
		input.max = allowed.length - 1;
		input.step = 1;
		return input;
	}
	for (const name of ["min", "max", "step"]) {
		const value = numberAttribute(element, name);
		if (value !== null)
			input[name] = value;
	}
	if (kind !== "slider")
		input.inputMode = "numeric";
	return input;
}

/// A choice of the ISP's allowed values, for a control of another kind that has a list.
function makeAllowedChoice(key, allowed, unit) {
	const select = document.createElement("select");
	select.id = "control-" + key;
	for (const value of allowed) {
		const item = document.createElement("option");
		item.value = String(value);
		item.textContent = value + (unit ? " " + unit : "");
		select.append(item);
	}
	return select;
}

function kindOf(type, key) {
	if (["slider", "combo", "switch", "time", "button", "placeholder"].includes(type)) {
		// A number field with an allowed list offers that list.
		if (type === "time" && allowedLists[key])
			return "combo";
		return type;
	}
	return allowedLists[key] ? "combo" : "number";
}

/// A key as the library keeps one: a whole number from 0 to 2^31 - 1.
function isKey(id) {
	return id !== null && /^[0-9]{1,10}$/.test(id) && Number(id) <= 2147483647;
}

function drawControl(element, panel) {
	const key = element.getAttribute("id");
	const kind = kindOf(element.getAttribute("type"), key);
	// Placeholders are layout spacers: never drawn. A repeated id keeps its
	// first control, as the factory set does; an id that is not a key (a whole
	// number) is no control, since it would be sent inside a set's pair text.
	if (!isKey(key) || kind === "placeholder" || controls.has(key))
		return;
	const label = element.getAttribute("label") || "Key " + key;
	const row = makeRow(key, label, kind);
	const control = { kind, row, enables: [], emptyChoice: false,
		min: numberAttribute(element, "min"), max: numberAttribute(element, "max") };
	if (kind === "button") {
		row.replaceChildren();
		const button = document.createElement("button");
		button.type = "button";
		button.id = "control-" + key;
		button.textContent = label;
		button.addEventListener("click", () => press(key));
		row.append(button);
		control.input = button;
	} else {
		const allowed = allowedLists[key];
		const unit = element.getAttribute("unit") || "";
		if (kind === "slider" && allowed && allowed.length > 0)
			control.allowed = allowed;
		control.input = kind === "combo" && allowed && element.getElementsByTagName("option").length === 0
			? makeAllowedChoice(key, allowed, unit) : makeInput(key, element, kind);
		row.append(control.input);
		if (kind === "slider" || kind === "time" || kind === "number") {
			control.output = document.createElement("output");
			control.output.htmlFor = control.input.id;
			control.unit = unit;
			row.append(control.output);
		}
		if (kind === "slider")
			control.input.addEventListener("input", () => showNumber(control));
		control.input.addEventListener("change", () => change(key));
		control.emptyChoice = kind === "combo" && control.input.options.length === 0;
		const restore = document.createElement("button");
		restore.type = "button";
		restore.className = "restore";
		restore.textContent = "Restore";
		restore.setAttribute("aria-label", "Restore " + label + " to its factory value");
		restore.addEventListener("click", () => restoreKey(key));
		control.factory = numberAttribute(element, "value");
		restore.disabled = control.factory === null;
		row.append(restore);
	}
	const enables = element.getAttribute("enable_list");
	if (enables)
		control.enables = enables.split(/[ ,]+/).filter((id) => id !== "");
	control.why = document.createElement("span");
	control.why.className = "why";
	control.why.setAttribute("role", "alert");
	row.append(control.why);
	panel.append(row);
	controls.set(key, control);
	const initial = numberAttribute(element, "value");
	if (initial !== null && !(key in values))
		values[key] = initial;
	showValue(key);
}

/// The value a slider or field stands for: an allowed list's entry for a slider over it.
function shownValue(control) {
	const raw = control.input.value;
	return control.allowed ? control.allowed[Number(raw)] : raw;
}

function showNumber(control) {
	if (!control.output)
		return;
	const text = shownValue(control) + (control.unit ? " " + control.unit : "");
	control.output.textContent = text;
	if (control.kind === "slider")
		control.input.setAttribute("aria-valuetext", text);
}

function showValue(key, value = values[key]) {
	const control = controls.get(key);
	if (!control || control.kind === "button" || value === undefined)
		return;
	if (control.kind === "switch") {
		control.input.checked = value !== 0;
	} else if (control.kind === "combo") {
		const select = control.input;
		if (![...select.options].some((option) => Number(option.value) === value)) {
			const extra = document.createElement("option");
			extra.value = String(value);
			extra.textContent = "(" + value + ")";
			select.append(extra);
		}
		select.value = String(value);
	} else if (control.allowed) {
		const index = control.allowed.indexOf(value);
		// A value off the list stands at the nearest entry below it.
		control.input.value = String(index >= 0 ? index : nearestIndex(control.allowed, value));
		showNumber(control);
		if (index < 0)
			control.output.textContent = value + (control.unit ? " " + control.unit : "") + " (not allowed now)";
	} else {
		control.input.value = String(value);
		showNumber(control);
	}
}

function nearestIndex(list, value) {
	let best = 0;
	list.forEach((entry, i) => {
		if (Math.abs(entry - value) < Math.abs(list[best] - value))
			best = i;
	});
	return best;
}

function inputValue(control) {
	if (control.kind === "switch")
		return control.input.checked ? 1 : 0;
	if (control.allowed)
		return control.allowed[Number(control.input.value)];
	return Number(control.input.value);
}

/// Why the number in a field may not be sent; null when it may.
function numberProblem(control) {
	const text = control.input.value.trim();
	const range = control.min !== null && control.max !== null
		? " from " + control.min + " to " + control.max : "";
	if (text === "" || control.input.validity.badInput)
		return "Not sent: enter a whole number" + range + ".";
	const value = Number(text);
	if (!Number.isInteger(value))
		return "Not sent: a whole number is needed" + range + ".";
	if ((control.min !== null && value < control.min) || (control.max !== null && value > control.max))
		return "Not sent: the value must be" + range + ".";
	return null;
}

/// Disables what the enabling rules of the style say; see devices/README.md.
function applyEnabling() {
	const off = new Set();
	for (const [key, control] of controls)
		if (control.enables.length > 0 && values[key])
			control.enables.forEach((id) => off.add(id));
	for (const [key, control] of controls) {
		const disabled = off.has(key) || control.emptyChoice;
		control.input.disabled = disabled;
		control.row.classList.toggle("disabled", disabled);
	}
}

function say(key, text) {
	const control = controls.get(key);
	if (control)
		control.why.textContent = text;
}

/// Sends the control's value; true when the device took it.
async function change(key) {
	const control = controls.get(key);
	const problem = control.kind === "number" || control.kind === "time" ? numberProblem(control) : null;
	const value = inputValue(control);
	if (problem !== null || !Number.isInteger(value)) {
		showValue(key);
		say(key, problem || "Not sent: a whole number is needed.");
		return false;
	}
	changing.set(key, (changing.get(key) || 0) + 1);
	const result = await runResult("set (" + key + "," + value + ")",
		(why) => say(key, "Refused: " + why));
	const left = changing.get(key) - 1;
	changing.set(key, left);
	const applied = result !== null && result.result === 0;
	if (applied)
		values[key] = value;
	// A value the stream held back meanwhile is the latest: it came after this
	// change ran (another page, the scheme thread), or the value it set follows.
	if (left === 0 && heldBack.has(key)) {
		values[key] = heldBack.get(key);
		heldBack.delete(key);
		showValue(key);
	}
	applyEnabling();
	if (applied) {
		say(key, "");
		return true;
	}
	showValue(key);
	if (result !== null)
		say(key, meaningText(result));
	return false;
}

async function press(key) {
	const result = await runResult("set (" + key + ",1) nosave", (why) => say(key, "Refused: " + why));
	if (result !== null)
		say(key, result.result === 0 ? "" : meaningText(result));
}

/// Sets the factory value: the live style's "value" of the control. (The
/// command "restore" re-sends the value the scheme records instead.)
async function restoreKey(key) {
	const control = controls.get(key);
	showValue(key, control.factory);
	// A refused restore keeps its reason, even when the control held that value already.
	if ((await change(key)) && values[key] === control.factory)
		say(key, "Restored to the factory value " + control.factory + ".");
}

/* Tabs */

function selectTab(index, focus) {
	const tabs = [...byId("tabs").children];
	tabs.forEach((tab, i) => {
		const selected = i === index;
		tab.setAttribute("aria-selected", String(selected));
		tab.tabIndex = selected ? 0 : -1;
		byId(tab.getAttribute("aria-controls")).hidden = !selected;
	});
	if (focus)
		tabs[index].focus();
}

function onTabKey(event) {
	const tabs = [...byId("tabs").children];
	const current = tabs.indexOf(event.target);
	const moves = { ArrowRight: current + 1, ArrowLeft: current - 1, Home: 0, End: tabs.length - 1 };
	if (!(event.key in moves))
		return;
	event.preventDefault();
	selectTab((moves[event.key] + tabs.length) % tabs.length, true);
}

function selectedTab() {
	const tabs = [...byId("tabs").children];
	return Math.max(0, tabs.findIndex((tab) => tab.getAttribute("aria-selected") === "true"));
}

function drawStyle(text, tabIndex = 0) {
	const tabs = byId("tabs");
	const panels = byId("panels");
	// A control or tab that has the keyboard keeps it in the new drawing.
	const focused = tabs.contains(document.activeElement) || panels.contains(document.activeElement)
		? document.activeElement.id : "";
	tabs.replaceChildren();
	panels.replaceChildren();
	controls.clear();
	const doc = new DOMParser().parseFromString(text, "application/xml");
	if (!text || doc.getElementsByTagName("parsererror").length > 0) {
		notify("The device offers no UI style.", true);
		return;
	}
	const tabElements = [...doc.documentElement.children].filter((e) => e.tagName === "tab");
	tabElements.forEach((tabElement, index) => {
		const key = tabElement.getAttribute("key") || String(index);
		const tab = document.createElement("button");
		tab.type = "button";
		tab.setAttribute("role", "tab");
		tab.id = "tab-" + key;
		tab.setAttribute("aria-controls", "panel-" + key);
		tab.textContent = tabElement.getAttribute("label") || key;
		tab.addEventListener("click", () => selectTab(index, false));
		tab.addEventListener("keydown", onTabKey);
		tabs.append(tab);
		const panel = document.createElement("section");
		panel.id = "panel-" + key;
		panel.setAttribute("role", "tabpanel");
		panel.setAttribute("aria-labelledby", tab.id);
		panel.tabIndex = 0;
		for (const control of tabElement.getElementsByTagName("control"))
			drawControl(control, panel);
		if (panel.children.length === 0) {
			const empty = document.createElement("p");
			empty.textContent = "Nothing to set here.";
			panel.append(empty);
		}
		panels.append(panel);
	});
	if (tabElements.length > 0)
		selectTab(Math.min(tabIndex, tabElements.length - 1), false);
	applyEnabling();
	if (focused && byId(focused))
		byId(focused).focus();
}

/// The ISP's allowed lists by key, from the command "list".
async function loadAllowed() {
	const list = await runOne("list");
	allowedLists = {};
	for (const control of Array.isArray(list) ? list : [])
		if (Array.isArray(control.allowed))
			allowedLists[String(control.key)] = control.allowed;
}

/// Draws the live style afresh (the ISP's ranges may have changed), keeping the tab.
async function loadStyle() {
	try {
		const tabIndex = selectedTab();
		const response = await fetch("/api/style");
		const text = await response.text();
		await loadAllowed();
		drawStyle(text, tabIndex);
	} catch (error) {
		notify("The style could not be read: " + error.message, true);
	}
}

/* Scheme, state and journal */

function drawSchemes(count) {
	if (count === schemeCount)
		return;
	schemeCount = count;
	const picker = byId("scheme");
	picker.replaceChildren();
	for (let i = 0; i <= count; ++i) {
		const option = document.createElement("option");
		option.value = String(i);
		option.textContent = i < count ? "Scheme " + i : "Factory set";
		picker.append(option);
	}
}

function applyState(state) {
	shownState = state;
	drawSchemes(state.schemes);
	byId("scheme").value = String(state.scheme);
	byId("automation").checked = state.mode !== 0;
	byId("st-status").textContent = state.status === 1 ? "running" : "not initialised";
	byId("st-type").textContent = state.type;
	byId("st-version").textContent = state.version || "unknown";
	byId("st-daynight").textContent = state.day_night || "unknown";
	byId("st-scheme").textContent = state.scheme === state.schemes ? "factory set" : state.scheme;
	byId("st-time").textContent = state.time;
	applyJobs(state.jobs);
}

function applyValues(data) {
	for (const [key, value] of Object.entries(data.values)) {
		if (changing.get(key)) {
			heldBack.set(key, value);
			continue;
		}
		values[key] = value;
		showValue(key);
	}
	applyEnabling();
}

const kJournalLines = 200;

function addJournal(data) {
	const journal = byId("journal");
	if (data.skipped)
		data.lines.unshift("(" + data.skipped + " lines skipped)");
	for (const line of data.lines) {
		const item = document.createElement("li");
		item.textContent = line;
		journal.append(item);
	}
	while (journal.children.length > kJournalLines)
		journal.firstChild.remove();
	journal.scrollTop = journal.scrollHeight;
}

function applyJobs(jobs) {
	if (!jobs)
		return;
	const waiting = jobs.waiting > 0 ? " (" + jobs.waiting + " waiting)" : "";
	byId("st-jobs").textContent = (jobs.running ? "running " + jobs.running : "idle") + waiting;
	document.body.classList.toggle("busy", Boolean(jobs.running) || jobs.waiting > 0);
}

/* The link: live while the event stream is open; otherwise polled and said to be so */

const kPollMs = 2000;
const kRetryMs = 3000;
let events = null;
let pollTimer = null;
let dropped = false;

function showLink(text) {
	const link = byId("st-link");
	link.textContent = text;
	link.className = text === "live" ? "" : "stale";
}

/// Reads the state and the current scheme's values while no event stream runs.
async function poll() {
	let text = "stale (polled)";
	try {
		const response = await fetch("/api/state");
		if (!response.ok)
			throw new Error("state " + response.status);
		const state = await response.json();
		const [all] = await send(["all"]);
		// The stream may have come back meanwhile: its events are newer.
		if (pollTimer === null)
			return;
		applyState(state);
		if (all.ok && all.result)
			applyValues({ values: all.result });
	} catch (error) {
		text = "stale (no answer)";
	}
	if (pollTimer !== null)
		showLink(text);
}

function startPolling() {
	if (pollTimer === null)
		pollTimer = setInterval(poll, kPollMs);
	poll();
}

function stopPolling() {
	clearInterval(pollTimer);
	pollTimer = null;
}

async function onOpen() {
	stopPolling();
	byId("journal").replaceChildren();
	if (dropped) {
		// The server may have restarted: its token and style may be new.
		dropped = false;
		await refreshToken();
		await loadStyle();
	}
	if (events.readyState === EventSource.OPEN)
		showLink("live");
}

function onDrop() {
	dropped = true;
	showLink(events.readyState === EventSource.CLOSED ? "stale" : "reconnecting");
	startPolling();
	// A refused stream (too many pages) is not retried by the browser: try again later.
	if (events.readyState === EventSource.CLOSED)
		setTimeout(follow, kRetryMs);
}

function follow() {
	events = new EventSource("/api/events");
	events.addEventListener("open", onOpen);
	events.addEventListener("error", onDrop);
	events.addEventListener("state", (event) => applyState(JSON.parse(event.data)));
	events.addEventListener("values", (event) => applyValues(JSON.parse(event.data)));
	events.addEventListener("journal", (event) => addJournal(JSON.parse(event.data)));
	events.addEventListener("jobs", (event) => applyJobs(JSON.parse(event.data)));
	events.addEventListener("controls", () => loadStyle());
	events.addEventListener("lost", () => {
		byId("journal").replaceChildren();
		addJournal({ lines: ["(the page fell behind; lines lost)"] });
		// A "controls" event may be among those lost.
		loadStyle();
	});
}

/* Toolbar and simulator */

function confirmFirst(text) {
	const dialog = byId("confirm");
	byId("confirm-text").textContent = text;
	return new Promise((resolve) => {
		const answer = (yes) => {
			dialog.close();
			resolve(yes);
		};
		byId("confirm-yes").onclick = () => answer(true);
		byId("confirm-no").onclick = () => answer(false);
		dialog.oncancel = () => resolve(false);
		dialog.showModal();
		byId("confirm-no").focus();
	});
}

function wire() {
	byId("scheme").addEventListener("change", async (event) => {
		const result = await runOne("scheme " + event.target.value);
		if (result === true) {
			notify("Scheme " + event.target.value + " is current.");
			return;
		}
		// No state event follows a refusal: show the scheme in effect again.
		if (shownState)
			event.target.value = String(shownState.scheme);
		if (result !== null)
			notify("The scheme was not switched.", true);
	});
	byId("automation").addEventListener("change", async (event) => {
		const result = await runOne("mode " + (event.target.checked ? 1 : 0));
		if (result === true)
			return;
		if (shownState)
			event.target.checked = shownState.mode !== 0;
		if (result !== null)
			notify("The automation mode was not changed.", true);
	});
	byId("save").addEventListener("click", async () => {
		const result = await runResult("flush");
		if (result !== null)
			notify(result.result === 0 ? "Saved." : meaningText(result), result.result !== 0);
	});
	byId("revert").addEventListener("click", async () => {
		const result = await runOne("revert");
		if (result !== null)
			notify(result ? "Reverted to the last saved values." : "Revert failed.", !result);
	});
	byId("factory").addEventListener("click", async () => {
		if (!(await confirmFirst("Reset every scheme to the factory values and delete the saved files?")))
			return;
		const result = await runOne("reset");
		if (result !== null)
			notify(result ? "Reset to the factory values." : "The factory reset failed.", !result);
		await loadStyle();
	});
	byId("sim-day").addEventListener("click", () => runOne("sim dn day"));
	byId("sim-night").addEventListener("click", () => runOne("sim dn night"));
	byId("sim-set-clock").addEventListener("click", () => {
		const clock = byId("sim-clock").value;
		if (clock)
			runOne("sim time " + clock);
	});
	byId("sim-pass").addEventListener("click", () => {
		const seconds = byId("sim-seconds");
		const value = Number(seconds.value);
		const why = byId("sim-seconds-why");
		if (seconds.value.trim() === "" || !Number.isInteger(value) || value < 0 || value > 86400) {
			why.textContent = "Not sent: enter a whole number of seconds from 0 to 86400.";
			return;
		}
		why.textContent = "";
		runOne("wait " + value);
	});
}

wire();
loadStyle().then(follow);
