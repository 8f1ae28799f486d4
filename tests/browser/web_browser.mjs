// Drives the page of "sensorctl serve" in headless Chromium on the ipc and
// thermal images: every control drawn, a slider reaching the ISP, a scheme
// picked, a refused scheme and mode put back, the night scheme followed, a
// save kept over a restart, a revert, a refused change and a refused save
// explained, the factory reset asking first, a request without the token
// refused, a refused restore of the value held explained, an empty or
// out-of-range number not sent, the iris over the ISP's allowed list and a
// changed list followed (the slider keeping the keyboard), the link said to be
// stale while serve is down and the page recovering (new token) once it is
// back; two pages changing the same control, the first one's answer late; a
// page beside more event streams than the server gives shown as polled, its
// values following, and live once a stream is free; on the dome and lpr images
// every control drawn and one whose id is no key left out. On every image each
// tab fits 390 px without horizontal scroll. Saves a screenshot of each tab.
// Every sensorctl started is stopped, also when a check fails.
//
// node web_browser.mjs SENSORCTL OUTPUT_DIR [CHROMIUM]
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [sensorctl, outDir, chromium = "/usr/bin/chromium"] = process.argv.slice(2);
if (!sensorctl || !outDir) {
	console.error("usage: node web_browser.mjs SENSORCTL OUTPUT_DIR [CHROMIUM]");
	process.exit(2);
}

const kFollowMs = 3000;
const kWaitMs = 10000;
/// What the test is doing, for its failure message.
let doing = "starting";

function check(condition, what) {
	if (!condition)
		throw new Error(what);
}

/// Every sensorctl still running, stopped at the end whatever happened.
const running = new Set();

/// Starts "serve" on the device (on \a port, or a free one); resolves to
/// { child, url, port } once it listens.
function serve(device, channel, port = 0) {
	const child = spawn(sensorctl, ["--device", device, "--fast", "--channel", String(channel),
		"serve", "--listen", "127.0.0.1:" + port], { stdio: ["ignore", "ignore", "pipe"] });
	running.add(child);
	child.on("exit", () => running.delete(child));
	return new Promise((resolve, reject) => {
		let err = "";
		const timer = setTimeout(() => reject(new Error("no address from sensorctl: " + err)), kWaitMs);
		child.stderr.on("data", (data) => {
			err += data;
			const found = /sensorctl: serving (http:\/\/\S+\/)\n/.exec(err);
			if (found) {
				clearTimeout(timer);
				resolve({ child, url: found[1], port: Number(new URL(found[1]).port) });
			}
		});
		child.on("exit", (code) => reject(new Error("sensorctl ended with " + code + ": " + err)));
	});
}

function stop(server, signal = "SIGTERM") {
	return new Promise((resolve) => {
		server.child.removeAllListeners("exit");
		server.child.on("exit", (code) => {
			running.delete(server.child);
			resolve(code);
		});
		server.child.kill(signal);
	});
}

function stopAll() {
	for (const child of running)
		child.kill("SIGKILL");
	running.clear();
}

/// Every control of the live style is drawn with its label and current value.
/// \a notKeys: how many of the style's controls have an id that is no key.
async function checkControls(page, notKeys = 0) {
	const problems = await page.evaluate(async () => {
		const token = document.querySelector('meta[name="sensor-token"]').content;
		const style = await (await fetch("/api/style")).text();
		const doc = new DOMParser().parseFromString(style, "application/xml");
		const answer = await fetch("/api/run", {
			method: "POST",
			headers: { "X-Sensor-Token": token },
			body: JSON.stringify({ commands: ["all", "list"] }),
		});
		const results = (await answer.json()).results;
		const all = results[0].result;
		const allowed = {};
		for (const entry of results[1].result)
			if (entry.allowed)
				allowed[entry.key] = entry.allowed;
		const missing = [];
		let drawn = 0;
		let notKeys = 0;
		for (const control of doc.getElementsByTagName("control")) {
			const key = control.getAttribute("id");
			const type = control.getAttribute("type");
			if (type === "placeholder")
				continue;
			if (!/^[0-9]+$/.test(key)) {
				++notKeys;
				if ([...document.querySelectorAll(".control")].some(
					(row) => row.dataset.key === key))
					missing.push("the id " + key + " is no key but is drawn");
				continue;
			}
			const row = document.querySelector('.control[data-key="' + key + '"]');
			const input = document.getElementById("control-" + key);
			const label = control.getAttribute("label");
			if (!row || !input || !row.textContent.includes(label)) {
				missing.push(key + " " + label + " not drawn");
				continue;
			}
			++drawn;
			if (type !== "button" && !document.querySelector('label[for="control-' + key + '"]'))
				missing.push(key + " has no label");
			if (input.type === "range" && !input.getAttribute("aria-valuetext"))
				missing.push(key + " " + label + " has no aria-valuetext");
			if (type === "button" || !(key in all))
				continue;
			let shown = type === "switch" ? (input.checked ? 1 : 0) : Number(input.value);
			// A slider over the ISP's allowed list stands at the index of the value.
			if (input.type === "range" && allowed[key]) {
				if (Number(input.max) !== allowed[key].length - 1)
					missing.push(key + " " + label + " is not a slider over its allowed list");
				shown = allowed[key][shown];
			}
			if (shown !== all[key])
				missing.push(key + " " + label + " shows " + shown + ", not " + all[key]);
		}
		return { missing, drawn, notKeys };
	});
	check(problems.missing.length === 0, problems.missing.join("; "));
	check(problems.drawn > 10, "only " + problems.drawn + " controls drawn");
	check(problems.notKeys === notKeys, problems.notKeys + " ids that are no key, not " + notKeys);
	return problems.drawn;
}

async function screenshots(page, kind) {
	const tabs = await page.$$('[role="tab"]');
	for (const tab of tabs) {
		await tab.click();
		const key = (await tab.evaluate((t) => t.id)).replace(/^tab-/, "");
		await page.screenshot({ path: path.join(outDir, "web-" + kind + "-" + key + ".png"), fullPage: true });
	}
	await tabs[0].click();
	return tabs.length;
}

/// At 390 px no tab scrolls sideways and every row stays inside its panel.
async function checkNarrow(page, kind) {
	await page.setViewport({ width: 390, height: 844 });
	const tabs = await page.$$('[role="tab"]');
	for (const tab of tabs) {
		await tab.click();
		const problem = await page.evaluate(() => {
			const page = document.documentElement;
			if (page.scrollWidth > page.clientWidth)
				return "the page is " + page.scrollWidth + " px wide";
			const panel = document.querySelector('[role="tabpanel"]:not([hidden])');
			const right = panel.getBoundingClientRect().right;
			for (const element of panel.querySelectorAll(".control > *"))
				if (element.getBoundingClientRect().right > right + 0.5)
					return element.closest(".control").dataset.key + " reaches past its panel";
			return null;
		});
		const key = (await tab.evaluate((t) => t.id)).replace(/^tab-/, "");
		check(problem === null, kind + " tab " + key + " at 390 px: " + problem);
		await page.screenshot({ path: path.join(outDir, "web-" + kind + "-" + key + "-390.png"), fullPage: true });
	}
	await tabs[0].click();
	await page.setViewport({ width: 1200, height: 900 });
}

async function journalHas(page, line) {
	await page.waitForFunction((text) =>
		[...document.querySelectorAll("#journal li")].some((li) => li.textContent === text),
	{ timeout: kWaitMs }, line);
}

async function valueIs(page, selector, value, timeout = kWaitMs) {
	await page.waitForFunction((s, v) => document.querySelector(s).value === v, { timeout }, selector, value);
}

/// Runs commands with the page's token, as a script beside the page would.
async function apiRun(page, commands) {
	const status = await page.evaluate(async (list) => {
		const token = document.querySelector('meta[name="sensor-token"]').content;
		const response = await fetch("/api/run", {
			method: "POST",
			headers: { "X-Sensor-Token": token },
			body: JSON.stringify({ commands: list }),
		});
		return response.status;
	}, commands);
	check(status === 200, commands.join("; ") + " answered " + status);
}

async function showTab(page, key) {
	await page.click("#tab-" + key);
}

/// A fresh device of the sample image \a kind in the output folder.
function makeDevice(kind) {
	const device = path.join(outDir, "web-device-" + kind);
	fs.rmSync(device, { recursive: true, force: true });
	const made = spawnSync(sensorctl, ["make-device", device, "--kind", kind], { encoding: "utf8" });
	check(made.status === 0, "make-device: " + made.stderr);
	return device;
}

/// Loads the page and waits until it is drawn and follows the device.
async function load(page, url) {
	await page.goto(url);
	await page.waitForSelector("#control-34");
	await page.waitForFunction(() => document.getElementById("st-link").textContent === "live");
}

async function openPage(browser, url, kind) {
	const page = await browser.newPage();
	page.on("pageerror", (error) => console.error(kind + ": page error: " + error.message));
	await page.setViewport({ width: 1200, height: 900 });
	await load(page, url);
	return page;
}

async function exercise(browser, kind, channel) {
	doing = kind + ": loading the page";
	const device = makeDevice(kind);
	// Highlight compensation on turns backlight compensation off (the style's enabling rule).
	const styleFile = path.join(device, "hd1/moduleConfig/sensorConfig/style/Style.xml");
	const style = fs.readFileSync(styleFile, "utf8");
	fs.writeFileSync(styleFile, style.replace('<control id="112" ', '<control id="112" enable_list="128" '));
	let server = await serve(device, channel);
	const page = await openPage(browser, server.url, kind);
	const drawn = await checkControls(page);
	const tabs = await screenshots(page, kind);
	await checkNarrow(page, kind);

	doing = kind + ": reading the style again after the stream fell behind";
	// A "controls" event may be among the events such a stream lost.
	const drawnBefore = await page.$("#control-34");
	await page.evaluate(() => events.dispatchEvent(new MessageEvent("lost", { data: "{}" })));
	await page.waitForFunction((old) => !old.isConnected && document.getElementById("control-34"),
		{ timeout: kWaitMs }, drawnBefore);
	await page.waitForFunction(() => document.getElementById("journal").textContent.includes("fell behind"));

	if (await page.$("#control-112")) {
		doing = kind + ": following an enabling rule";
		await showTab(page, "enhance");
		const disabled = () => page.$eval("#control-128", (input) => input.disabled);
		check(!(await disabled()), "backlight compensation disabled from the start");
		await page.click("#control-112");
		await page.waitForFunction(() => document.getElementById("control-128").disabled);
		await page.click("#control-112");
		await page.waitForFunction(() => !document.getElementById("control-128").disabled);
	}

	doing = kind + ": moving the brightness slider";
	// The slider by keyboard: each step is applied at once and reaches the ISP.
	const ch = channel - 1;
	await showTab(page, "picture");
	await page.focus("#control-34");
	for (let i = 0; i < 5; ++i)
		await page.keyboard.press("ArrowRight");
	await journalHas(page, "ia ch=" + ch + " cmd=34 opt=0 val=55");
	await valueIs(page, "#control-34", "55");

	doing = kind + ": picking scheme 1";
	// Scheme 1 still holds the factory brightness.
	await page.select("#scheme", "1");
	await valueIs(page, "#control-34", "50");
	await page.waitForFunction(() => document.getElementById("st-scheme").textContent === "1");
	await page.select("#scheme", "0");
	await valueIs(page, "#control-34", "55");

	doing = kind + ": putting back a refused scheme and mode";
	// A server that refuses (here: one stopping) sends no state: the page shows the one in effect.
	await page.setRequestInterception(true);
	let refusals = 0;
	const refuse = (request) => {
		if (request.method() === "POST" && /"(scheme|mode) \d+"/.test(request.postData() || "")) {
			++refusals;
			request.respond({ status: 503, contentType: "application/json",
				body: JSON.stringify({ error: "the session is stopping" }) });
		} else {
			request.continue();
		}
	};
	page.on("request", refuse);
	await page.select("#scheme", "2");
	await valueIs(page, "#scheme", "0");
	const automatic = await page.$eval("#automation", (box) => box.checked);
	await page.click("#automation");
	await page.waitForFunction(() => document.getElementById("notice").textContent.includes("stopping"));
	await page.waitForFunction((on) => document.getElementById("automation").checked === on,
		{ timeout: kWaitMs }, automatic);
	check(refusals === 2, refusals + " refused requests, not 2");
	page.off("request", refuse);
	await page.setRequestInterception(false);

	doing = kind + ": following the night scheme";
	// Day/night scheme mode: the scheme thread takes the night scheme and the page follows.
	await showTab(page, "scheme");
	const applied = page.waitForResponse((response) => response.url().endsWith("/api/run"));
	await page.select("#control-8000", "2");
	await applied;
	const night = Date.now();
	await page.click("#sim-night");
	await valueIs(page, "#scheme", "1", kFollowMs);
	await valueIs(page, "#control-34", "50", kFollowMs);
	console.log(kind + ": the night scheme showed after " + (Date.now() - night) + " ms");
	await page.click("#sim-day");
	await valueIs(page, "#scheme", "0", kFollowMs);
	await valueIs(page, "#control-34", "55");

	doing = kind + ": saving and restarting";
	// Save, restart the server, find the value kept.
	await page.click("#save");
	await page.waitForFunction(() => document.getElementById("notice").textContent === "Saved.");
	check((await stop(server)) === 0, "sensorctl did not end with 0");
	server = await serve(device, channel);
	await load(page, server.url);
	await valueIs(page, "#control-34", "55");

	// "Revert" goes back to the saved values.
	doing = kind + ": reverting";
	await showTab(page, "picture");
	await page.focus("#control-34");
	await page.keyboard.press("ArrowRight");
	await journalHas(page, "ia ch=" + ch + " cmd=34 opt=0 val=56");
	await page.click("#revert");
	await page.waitForFunction(() => document.getElementById("notice").textContent.startsWith("Reverted"));
	await valueIs(page, "#control-34", "55");

	doing = kind + ": asking before a factory reset";
	// A refused change puts the control back and says why; a bad window is not saved.
	doing = kind + ": refusing a change";
	await apiRun(page, ["sim fail 34 -5"]);
	await showTab(page, "picture");
	await page.focus("#control-34");
	await page.keyboard.press("ArrowLeft");
	await page.waitForFunction(() =>
		document.querySelector('.control[data-key="34"] .why').textContent.startsWith("Refused"));
	await valueIs(page, "#control-34", "55");
	await apiRun(page, ["sim fail 34 0", "set-raw (8001,25)"]);
	await page.click("#save");
	await page.waitForFunction(() => document.getElementById("notice").textContent.includes("(505)"));
	await apiRun(page, ["set (8001,0)"]);

	// The factory reset asks first; "No" leaves everything.
	await page.click("#factory");
	await page.waitForSelector("#confirm[open]");
	await page.click("#confirm-no");
	await valueIs(page, "#control-34", "55");

	doing = kind + ": sending a request without the token";
	// A request without the token is refused.
	const refused = await page.evaluate(async () => {
		const response = await fetch("/api/run", { method: "POST", body: '{"commands":["set (34,1)"]}' });
		return response.status;
	});
	check(refused === 403, "a request without the token got " + refused);

	// "Restore" brings one control back to its factory value.
	doing = kind + ": restoring a control";
	await page.click('.control[data-key="34"] .restore');
	await page.waitForFunction(() =>
		document.querySelector('.control[data-key="34"] .why').textContent.startsWith("Restored"));
	await valueIs(page, "#control-34", "50");

	doing = kind + ": refusing a restore of the value held";
	// The factory set records nothing, so the restore is sent, and the ISP refuses it.
	// The automation is paused meanwhile: in day/night mode its next pass would take the
	// day scheme back, whose value the restore then leaves alone.
	await apiRun(page, ["mode 0"]);
	const factorySet = await page.$eval("#scheme", (picker) => picker.options[picker.options.length - 1].value);
	await page.select("#scheme", factorySet);
	await page.waitForFunction(() => document.getElementById("st-scheme").textContent === "factory set");
	await valueIs(page, "#control-34", "50");
	await apiRun(page, ["sim fail 34 -5"]);
	const restored = page.waitForResponse((response) => response.url().endsWith("/api/run"));
	await page.click('.control[data-key="34"] .restore');
	await restored;
	await page.waitForFunction(() =>
		document.querySelector('.control[data-key="34"] .why').textContent.includes("(-34)"), { timeout: kWaitMs });
	await apiRun(page, ["sim fail 34 0"]);
	await page.select("#scheme", "0");
	await valueIs(page, "#control-34", "50");
	await apiRun(page, ["mode 1"]);

	doing = kind + ": refusing an empty and an out-of-range number";
	await showTab(page, "scheme");
	for (const typed of ["", "99"]) {
		await page.$eval("#control-8001", (input, text) => {
			input.value = text;
			input.dispatchEvent(new Event("change"));
		}, typed);
		await page.waitForFunction(() =>
			document.querySelector('.control[data-key="8001"] .why').textContent.startsWith("Not sent"));
		await valueIs(page, "#control-8001", "0");
	}
	const hour = await page.evaluate(async () => {
		const token = document.querySelector('meta[name="sensor-token"]').content;
		const response = await fetch("/api/run", { method: "POST", headers: { "X-Sensor-Token": token },
			body: JSON.stringify({ commands: ["get scheme_start_hour"] }) });
		return (await response.json()).results[0].result.scheme_start_hour;
	});
	check(hour === 0, "the start hour became " + hour);

	if (await page.$("#control-82")) {
		doing = kind + ": moving the iris over its allowed list";
		await showTab(page, "exposure");
		await page.focus("#control-82");
		await page.keyboard.press("ArrowRight");
		await journalHas(page, "ia ch=" + ch + " cmd=82 opt=0 val=2048");
		const text = await page.$eval("#control-82", (input) => input.getAttribute("aria-valuetext"));
		check(text.startsWith("2048"), "the iris slider says " + text);
		doing = kind + ": following a changed allowed list";
		await apiRun(page, ["sim dynamic 82 default=1024 items=256,1024,2048"]);
		await page.waitForFunction(() => document.getElementById("control-82").max === "2", { timeout: kWaitMs });
		// The slider drawn afresh keeps the keyboard.
		await page.keyboard.press("ArrowLeft");
		await journalHas(page, "ia ch=" + ch + " cmd=82 opt=0 val=1024");
	}

	doing = kind + ": saying the values are stale while serve is down";
	check((await stop(server, "SIGKILL")) !== 0, "a killed sensorctl ended with 0");
	await page.waitForFunction(() => /^(reconnecting|stale)/.test(document.getElementById("st-link").textContent),
		{ timeout: kWaitMs });
	doing = kind + ": recovering once serve is back";
	server = await serve(device, channel, server.port);
	await page.waitForFunction(() => document.getElementById("st-link").textContent === "live", { timeout: kWaitMs });
	// The restarted server holds the saved brightness; a change reaches it with the new token.
	await showTab(page, "picture");
	await valueIs(page, "#control-34", "55");
	await page.focus("#control-34");
	await page.keyboard.press("ArrowRight");
	await journalHas(page, "ia ch=" + ch + " cmd=34 opt=0 val=56");
	await page.close();
	check((await stop(server)) === 0, "sensorctl did not end with 0");
	console.log(kind + ": " + drawn + " controls on " + tabs + " tabs");
}

/// Two pages change the same control: a page whose own change is answered
/// late ends on the other page's later change, not on its own.
async function twoPages(browser) {
	doing = "two pages: opening both";
	const server = await serve(makeDevice("ipc"), 1);
	const late = await openPage(browser, server.url, "two pages");
	const other = await openPage(browser, server.url, "two pages");
	// The late page's set runs at once; its answer waits for the other page's change.
	await late.setRequestInterception(true);
	const held = new Promise((resolve) => late.on("request", (request) => {
		if (request.method() === "POST" && request.url().endsWith("/api/run"))
			resolve(request);
		else
			request.continue();
	}));
	doing = "two pages: a late answer beside a later change";
	await late.bringToFront();
	await showTab(late, "picture");
	await late.focus("#control-34");
	await late.keyboard.press("ArrowRight");
	const request = await held;
	const answer = await fetch(server.url + "api/run", { method: "POST",
		headers: { "X-Sensor-Token": request.headers()["x-sensor-token"] }, body: request.postData() });
	await valueIs(other, "#control-34", "51");
	await other.bringToFront();
	await showTab(other, "picture");
	await other.focus("#control-34");
	for (let i = 0; i < 3; ++i)
		await other.keyboard.press("ArrowLeft");
	// The stream sends the values before the journal lines of a request.
	await late.bringToFront();
	await journalHas(late, "ia ch=0 cmd=34 opt=0 val=48");
	await request.respond({ status: answer.status, contentType: "application/json", body: await answer.text() });
	await valueIs(late, "#control-34", "48");
	await late.close();
	await other.close();
	check((await stop(server)) === 0, "sensorctl did not end with 0");
}

/// Opens event streams at \a url until the server refuses one; the requests held.
async function takeEveryStream(url) {
	const held = [];
	for (let i = 0; i < 1024; ++i) {
		const { request, status } = await new Promise((resolve, reject) => {
			const request = http.get(url + "api/events", (response) =>
				resolve({ request, status: response.statusCode }));
			request.on("error", reject);
		});
		if (status !== 200) {
			request.destroy();
			return held;
		}
		held.push(request);
	}
	throw new Error("the server gave more than 1024 event streams");
}

/// A page that finds every event stream taken is polled, says so and shows the
/// current values; it goes live once a stream is free.
async function crowded(browser) {
	doing = "crowded: taking every event stream";
	const server = await serve(makeDevice("ipc"), 1);
	const held = await takeEveryStream(server.url);
	const page = await browser.newPage();
	page.on("pageerror", (error) => console.error("crowded: page error: " + error.message));
	await page.goto(server.url);
	await page.waitForSelector("#control-34");
	doing = "crowded: polling without a stream";
	await page.waitForFunction(() => document.getElementById("st-link").textContent === "stale (polled)",
		{ timeout: kWaitMs });
	await apiRun(page, ["set brightness=63"]);
	await valueIs(page, "#control-34", "63");
	doing = "crowded: going live once a stream is free";
	for (const request of held)
		request.destroy();
	await page.waitForFunction(() => document.getElementById("st-link").textContent === "live",
		{ timeout: kWaitMs });
	await page.close();
	check((await stop(server)) === 0, "sensorctl did not end with 0");
	console.log("crowded: polled beside " + held.length + " event streams, then live");
}

/// The other images: every control drawn with its value, a screenshot of each tab.
async function drawOnly(browser, kind) {
	doing = kind + ": drawing the page";
	const device = makeDevice(kind);
	// An id that is no key must not become a control: its set would carry it
	// into the pair text.
	const styles = path.join(device, "hd1/moduleConfig/sensorConfig/style");
	const brightness = '<control id="34" ';
	const crafted = '<control id="34,0) (35" value="0" type="slider" label="Crafted" min="0" max="100"/>';
	for (const name of fs.readdirSync(styles)) {
		const style = path.join(styles, name);
		fs.writeFileSync(style, fs.readFileSync(style, "utf8").replace(brightness, crafted + brightness));
	}
	const server = await serve(device, 1);
	const page = await openPage(browser, server.url, kind);
	const drawn = await checkControls(page, 1);
	const tabs = await screenshots(page, kind);
	await checkNarrow(page, kind);
	await page.close();
	check((await stop(server)) === 0, "sensorctl did not end with 0");
	console.log(kind + ": " + drawn + " controls on " + tabs + " tabs");
}

async function main() {
	fs.mkdirSync(outDir, { recursive: true });
	const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sensor-chromium-"));
	const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
		"--disable-background-networking", "--disable-component-update", "--disable-sync",
		"--user-data-dir=" + profile];
	if (process.getuid && process.getuid() === 0)
		args.push("--no-sandbox");
	const browser = await puppeteer.launch({ executablePath: chromium, headless: false, args });
	try {
		await exercise(browser, "ipc", 1);
		await exercise(browser, "thermal", 2);
		await twoPages(browser);
		await crowded(browser);
		for (const kind of ["dome", "lpr"])
			await drawOnly(browser, kind);
	} finally {
		stopAll();
		await browser.close();
		fs.rmSync(profile, { recursive: true, force: true });
	}
}

// Whatever ends the run, no sensorctl outlives it.
process.on("exit", stopAll);
for (const signal of ["SIGINT", "SIGTERM"])
	process.on(signal, () => process.exit(1));
main().then(() => console.log("web_browser: passed"), (error) => {
	console.error("web_browser: " + doing + ": " + error.message);
	stopAll();
	process.exit(1);
});
