// Drives the ONVIF services of "sensorctl serve" with the npm onvif client on
// the simulated ipc and thermal cameras: it connects without a warning, reads
// the live values and options, a SetImagingSettings reaches the ISP and the
// page sees it, a value out of range is a fault that sends nothing, a User and
// a wrong password change nothing, a change survives a restart, a thermal
// channel lists only its own fields and a continuous focus move moves the
// lens. Every sensorctl started is stopped, also when a check fails.
//
// node onvif_client.mjs SENSORCTL OUTPUT_DIR
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import onvif from "onvif";

const [sensorctl, outDir] = process.argv.slice(2);
if (!sensorctl || !outDir) {
	console.error("usage: node onvif_client.mjs SENSORCTL OUTPUT_DIR");
	process.exit(2);
}

const kWaitMs = 10000;
const kSource = "VideoSource_1";
const users = { admin: "a secret", viewer: "another" };
/// What the test is doing, for its failure message.
let doing = "starting";

function check(condition, what) {
	if (!condition)
		throw new Error(what);
}

const running = new Set();

function stopAll() {
	for (const child of running)
		child.kill("SIGKILL");
	running.clear();
}

function makeDevice(kind) {
	const device = path.join(outDir, "onvif-device-" + kind);
	fs.rmSync(device, { recursive: true, force: true });
	const made = spawnSync(sensorctl, ["make-device", device, "--kind", kind], { encoding: "utf8" });
	check(made.status === 0, "make-device: " + made.stderr);
	return device;
}

function writeUsers() {
	const file = path.join(outDir, "onvif-users");
	fs.writeFileSync(file, "admin:Administrator:" + users.admin + "\nviewer:User:" + users.viewer + "\n",
		{ mode: 0o600 });
	fs.chmodSync(file, 0o600);
	return file;
}

/// Starts "serve" with the ONVIF services; resolves to { child, page, onvif }
/// (the page's base URL and the ONVIF host and port) once both listen.
function serve(device, channel, usersFile) {
	const child = spawn(sensorctl, ["--device", device, "--fast", "--channel", String(channel),
		"serve", "--listen", "127.0.0.1:0", "--onvif", "127.0.0.1:0", "--onvif-users", usersFile],
	{ stdio: ["ignore", "ignore", "pipe"] });
	running.add(child);
	return new Promise((resolve, reject) => {
		let err = "";
		const timer = setTimeout(() => reject(new Error("no addresses from sensorctl: " + err)), kWaitMs);
		child.stderr.on("data", (data) => {
			err += data;
			const page = /sensorctl: serving (http:\/\/\S+\/)\n/.exec(err);
			const service = /sensorctl: onvif device service at (http:\/\/\S+)\n/.exec(err);
			if (page && service) {
				clearTimeout(timer);
				const url = new URL(service[1]);
				check(url.pathname === "/onvif/device_service", "the device service path: " + url);
				resolve({ child, page: page[1], host: url.hostname, port: Number(url.port) });
			}
		});
		child.on("exit", (code) => reject(new Error("sensorctl ended with " + code + ": " + err)));
	});
}

function stop(server) {
	return new Promise((resolve) => {
		server.child.removeAllListeners("exit");
		server.child.on("exit", (code) => {
			running.delete(server.child);
			resolve(code);
		});
		server.child.kill("SIGTERM");
	});
}

/// A connected client of \a user (with its password unless \a password is
/// given) and the warnings it raised while connecting.
function connect(server, user, password = users[user]) {
	return new Promise((resolve, reject) => {
		const warnings = [];
		const cam = new onvif.Cam({ hostname: server.host, port: server.port, username: user,
			password, timeout: kWaitMs, autoconnect: false });
		cam.on("warning", (warning) => warnings.push(String(warning)));
		cam.connect((error) => (error ? reject(error) : resolve({ cam, warnings })));
	});
}

/// Calls \a method of \a cam; resolves to { error, value }.
function call(cam, method, ...args) {
	return new Promise((resolve) => cam[method](...args, (error, value) => resolve({ error, value })));
}

/// Runs commands through the page's API; resolves to their results.
async function pageRun(server, commands) {
	const html = await (await fetch(server.page)).text();
	const token = /name="sensor-token" content="([0-9a-f]+)"/.exec(html)[1];
	const answer = await fetch(server.page + "api/run", { method: "POST",
		headers: { "X-Sensor-Token": token, "Content-Type": "application/json" },
		body: JSON.stringify({ commands }) });
	return (await answer.json()).results.map((r) => r.result);
}

/// The journal lines of the simulated ISP that set IA command \a cmd.
function setsOf(device, cmd) {
	const journal = fs.readFileSync(path.join(device, "sim", "journal"), "utf8");
	return journal.split("\n").filter((line) => line.includes(" cmd=" + cmd + " opt=0 "));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function ipcCamera(usersFile) {
	const device = makeDevice("ipc");
	let server = await serve(device, 1, usersFile);

	doing = "connecting";
	const { cam, warnings } = await connect(server, "admin");
	check(warnings.length === 0, "warnings while connecting: " + warnings.join("; "));
	check(cam.activeSource.sourceToken === kSource, "the active source: " + cam.activeSource.sourceToken);

	doing = "reading the live values";
	await pageRun(server, ["set brightness=61"]);
	const read = await call(cam, "getImagingSettings");
	check(!read.error && read.value.brightness === 61, "brightness after the page set it: "
		+ JSON.stringify(read.value));
	check(read.value.exposure.mode === "AUTO" && read.value.whiteBalance.mode === "AUTO",
		"the modes: " + JSON.stringify(read.value));
	const options = await call(cam, "getVideoSourceOptions");
	check(options.value.brightness.min === 0 && options.value.brightness.max === 100,
		"the brightness range: " + JSON.stringify(options.value.brightness));
	check(options.value.irCutFilterModes.includes("AUTO"), "the IR cut filter modes");

	doing = "setting through the service";
	check(!(await call(cam, "setImagingSettings", { brightness: 70, exposure: { mode: "MANUAL" } })).error,
		"the set was refused");
	check(setsOf(device, 34).some((line) => line.endsWith("val=70")), "brightness 70 did not reach the ISP");
	check(setsOf(device, 16).some((line) => line.endsWith("val=4")), "manual exposure did not reach the ISP");
	const [seen] = await pageRun(server, ["get brightness"]);
	check(seen.brightness === 70, "the page sees " + JSON.stringify(seen));

	doing = "refusing what must not change";
	const before = setsOf(device, 34).length;
	const outOfRange = await call(cam, "setImagingSettings", { brightness: 700 });
	check(outOfRange.error && /outside 0 to 100/.test(outOfRange.error.message),
		"out of range: " + (outOfRange.error && outOfRange.error.message));
	const viewer = await connect(server, "viewer");
	const notAllowed = await call(viewer.cam, "setImagingSettings", { brightness: 20 });
	check(notAllowed.error && /not authorized/.test(notAllowed.error.message), "a User changed a setting");
	const wrong = await connect(server, "admin", "not the password");
	const refused = await call(wrong.cam, "setImagingSettings", { token: kSource, brightness: 20 });
	check(refused.error && /not authorized/.test(refused.error.message), "a wrong password changed a setting");
	check(setsOf(device, 34).length === before, "a refused set reached the ISP");

	doing = "moving the focus";
	const moves = await call(cam, "imagingGetMoveOptions");
	check(moves.value.continuous, "no continuous move offered: " + JSON.stringify(moves.value));
	check(!(await call(cam, "imagingMove", { continuous: { speed: 0.5 } })).error, "the move was refused");
	await sleep(350);
	const status = await call(cam, "imagingGetStatus");
	check(status.value.focusStatus20.moveStatus === "MOVING", "status " + JSON.stringify(status.value));
	check(!(await call(cam, "imagingStop", {})).error, "the stop was refused");
	const steps = setsOf(device, 1554).length;
	check(steps >= 2, "the lens took " + steps + " steps far");
	await sleep(250);
	check(setsOf(device, 1554).length === steps, "the lens moved on after the stop");

	doing = "restarting";
	check((await stop(server)) === 0, "sensorctl did not end with 0");
	server = await serve(device, 1, usersFile);
	const again = await connect(server, "admin");
	const kept = await call(again.cam, "getImagingSettings");
	check(kept.value.brightness === 70 && kept.value.exposure.mode === "MANUAL",
		"after the restart: " + JSON.stringify(kept.value));
	check((await stop(server)) === 0, "sensorctl did not end with 0");
}

async function thermalChannel(usersFile) {
	doing = "listing the thermal channel";
	const server = await serve(makeDevice("thermal"), 2, usersFile);
	const { cam, warnings } = await connect(server, "viewer");
	check(warnings.length === 0, "warnings while connecting: " + warnings.join("; "));
	const options = (await call(cam, "getVideoSourceOptions")).value;
	for (const own of ["brightness", "contrast", "sharpness"])
		check(own in options, "the thermal channel lacks " + own);
	for (const other of ["whiteBalance", "irCutFilterModes", "exposure", "colorSaturation", "focus"])
		check(!(other in options), "the thermal channel lists " + other);
	const settings = (await call(cam, "getImagingSettings")).value;
	check(!("whiteBalance" in settings) && !("irCutFilter" in settings),
		"thermal settings: " + JSON.stringify(settings));
	check((await stop(server)) === 0, "sensorctl did not end with 0");
}

async function main() {
	fs.mkdirSync(outDir, { recursive: true });
	const usersFile = writeUsers();
	await ipcCamera(usersFile);
	await thermalChannel(usersFile);
}

process.on("exit", stopAll);
for (const signal of ["SIGINT", "SIGTERM"])
	process.on(signal, () => process.exit(1));
main().then(() => console.log("onvif_client: passed"), (error) => {
	console.error("onvif_client: " + doing + ": " + error.message);
	stopAll();
	process.exit(1);
});
