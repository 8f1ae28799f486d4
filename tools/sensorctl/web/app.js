// The image-settings page: tabs and controls drawn from the live style, values
// from the event stream, every change sent as a command of the command table.
"use strict";

const token = document.querySelector('meta[name="sensor-token"]').content;
const byId = (id) => document.getElementById(id);

/// key (text) -> { kind, input, row, why, output, unit, enables, emptyChoice }
const controls = new Map();
/// key (text) -> current value of the current scheme
const values = {};
/// key (text) -> changes of this page still on their way; the stream's older
/// values must not put such a control back meanwhile.
const changing = new Map();
let schemeCount = 0;

/* Talking to the server */

/// Requests go one after the other, so quick changes reach the device in order.
let sending = Promise.resolve();

function run(commands) {
	const result = sending.then(() => send(commands));
	sending = result.catch(() => {});
	return result;
}

async function send(commands) {
	const response = await fetch("/api/run", {
		method: "POST",
		headers: { "Content-Type": "application/json", "X-Sensor-Token": token },
		body: JSON.stringify({ commands }),
	});
	const body = await response.json().catch(() => ({}));
	if (!response.ok)
		throw new Error(body.error || "the server answered " + response.status);
	return body.results;
}

/// Runs one command; its result, or null after showing why it failed.
async function runOne(command) {
	try {
		const [result] = await run([command]);
		return result.result;
	} catch (error) {
		notify(error.message, true);
		return null;
	}
}

function notify(text, isError = false) {
	const notice = byId("notice");
	notice.textContent = text;
	notice.className = isError ? "error" : "";
}

/* Result codes in words */

/// What set and flush answer when the style gave no parameters.
const noParameters = 509;

function refusal(code, key) {
	if (code === -Number(key))
		return "Refused: the image processor did not take this value (result " + code + ").";
	if (code === noParameters)
		return "Refused: the camera's style gives no parameters (509).";
	return "Refused: the camera answered " + code + ".";
}

const flushMeaning = {
	0: "Saved.",
	505: "Not saved: the scheme's time window starts after 24:00 (505).",
	506: "Not saved: the scheme's time window ends after 24:00 (506).",
	507: "Not saved: the scheme's time window must start before it ends (507).",
	508: "Not saved: the scheme file could not be written (full or read-only flash); " +
		"the values stay in memory (508).",
	[noParameters]: "Not saved: the camera's style gives no parameters (509).",
};

function flushText(code) {
	return flushMeaning[code] || "Not saved: writing the scheme file failed (result " + code + ").";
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
	for (const name of ["min", "max", "step"]) {
		const value = numberAttribute(element, name);
		if (value !== null)
			input[name] = value;
	}
	return input;
}

function kindOf(type) {
	if (["slider", "combo", "switch", "time", "button", "placeholder"].includes(type))
		return type;
	return "number";
}

function drawControl(element, panel) {
	const key = element.getAttribute("id");
	const kind = kindOf(element.getAttribute("type"));
	// Placeholders are layout spacers: never drawn. A repeated id keeps its
	// first control, as the factory set does.
	if (key === null || kind === "placeholder" || controls.has(key))
		return;
	const label = element.getAttribute("label") || "Key " + key;
	const row = makeRow(key, label, kind);
	const control = { kind, row, enables: [], emptyChoice: false };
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
		control.input = makeInput(key, element, kind);
		row.append(control.input);
		if (kind === "slider" || kind === "time" || kind === "number") {
			control.output = document.createElement("output");
			control.output.htmlFor = control.input.id;
			control.unit = element.getAttribute("unit") || "";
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

function showNumber(control) {
	if (control.output)
		control.output.textContent = control.input.value + (control.unit ? " " + control.unit : "");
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
	} else {
		control.input.value = String(value);
		showNumber(control);
	}
}

function inputValue(control) {
	if (control.kind === "switch")
		return control.input.checked ? 1 : 0;
	return Number(control.input.value);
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

async function change(key) {
	const control = controls.get(key);
	const value = inputValue(control);
	if (!Number.isInteger(value)) {
		showValue(key);
		say(key, "Refused: a whole number is needed.");
		return;
	}
	changing.set(key, (changing.get(key) || 0) + 1);
	const result = await runOne("set (" + key + "," + value + ")");
	changing.set(key, changing.get(key) - 1);
	if (result === 0) {
		values[key] = value;
		say(key, "");
		applyEnabling();
		return;
	}
	showValue(key);
	if (result !== null)
		say(key, refusal(result, key));
}

async function press(key) {
	const result = await runOne("set (" + key + ",1) nosave");
	if (result !== null)
		say(key, result === 0 ? "" : refusal(result, key));
}

/// Sets the factory value: the live style's "value" of the control. (The
/// command "restore" re-sends the value the scheme records instead.)
async function restoreKey(key) {
	const control = controls.get(key);
	showValue(key, control.factory);
	await change(key);
	if (values[key] === control.factory)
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

function drawStyle(text) {
	const tabs = byId("tabs");
	const panels = byId("panels");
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
		selectTab(0, false);
	applyEnabling();
}

async function loadStyle() {
	try {
		const response = await fetch("/api/style");
		drawStyle(await response.text());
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
	drawSchemes(state.schemes);
	byId("scheme").value = String(state.scheme);
	byId("automation").checked = state.mode !== 0;
	byId("st-status").textContent = state.status === 1 ? "running" : "not initialised";
	byId("st-type").textContent = state.type;
	byId("st-version").textContent = state.version || "unknown";
	byId("st-daynight").textContent = state.day_night || "unknown";
	byId("st-scheme").textContent = state.scheme === state.schemes ? "factory set" : state.scheme;
	byId("st-time").textContent = state.time;
}

function applyValues(data) {
	for (const [key, value] of Object.entries(data.values)) {
		if (changing.get(key))
			continue;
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

function follow() {
	const events = new EventSource("/api/events");
	events.addEventListener("open", () => {
		byId("st-link").textContent = "live";
		byId("journal").replaceChildren();
	});
	events.addEventListener("error", () => (byId("st-link").textContent = "reconnecting"));
	events.addEventListener("state", (event) => applyState(JSON.parse(event.data)));
	events.addEventListener("values", (event) => applyValues(JSON.parse(event.data)));
	events.addEventListener("journal", (event) => addJournal(JSON.parse(event.data)));
	events.addEventListener("lost", () => {
		byId("journal").replaceChildren();
		addJournal({ lines: ["(the page fell behind; lines lost)"] });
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
		if (result === true)
			notify("Scheme " + event.target.value + " is current.");
		else if (result !== null)
			notify("The scheme was not switched.", true);
	});
	byId("automation").addEventListener("change", async (event) => {
		await runOne("mode " + (event.target.checked ? 1 : 0));
	});
	byId("save").addEventListener("click", async () => {
		const result = await runOne("flush");
		if (result !== null)
			notify(flushText(result), result !== 0);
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
	byId("sim-pass").addEventListener("click", () => runOne("wait " + byId("sim-seconds").value));
}

wire();
loadStyle().then(follow);
