// Slow and idle clients against "sensorctl serve": while 40 connections send a
// header line every 0.5 s and 260 send nothing, a user's GET / and POST
// /api/run are each answered within 1 s; the header deadline then closes every
// one of them. Stops the server it starts, also when a check fails.
//
// node slow_clients.mjs SENSORCTL OUTPUT_DIR
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";

const [sensorctl, outDir] = process.argv.slice(2);
if (!sensorctl || !outDir) {
	console.error("usage: node slow_clients.mjs SENSORCTL OUTPUT_DIR");
	process.exit(2);
}

const kSlow = 40;
const kIdle = 260;
const kTrickleMs = 500;
const kUserBoundMs = 1000;
/// The server's header deadline is 5 s; the attackers must be gone soon after.
const kClosedByMs = 8000;
const kStartMs = 10000;

let server = null;
let doing = "starting";

function check(condition, what) {
	if (!condition)
		throw new Error(what);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function makeDevice() {
	const device = path.join(outDir, "load-device");
	fs.rmSync(device, { recursive: true, force: true });
	const made = spawnSync(sensorctl, ["make-device", device], { encoding: "utf8" });
	check(made.status === 0, "make-device: " + made.stderr);
	return device;
}

/// Starts "serve"; resolves to { child, host, port } once it listens.
function serve(device) {
	const child = spawn(sensorctl, ["--device", device, "--fast", "serve", "--listen", "127.0.0.1:0"],
		{ stdio: ["ignore", "ignore", "pipe"] });
	server = child;
	return new Promise((resolve, reject) => {
		let err = "";
		const timer = setTimeout(() => reject(new Error("no address from sensorctl: " + err)), kStartMs);
		child.stderr.on("data", (data) => {
			err += data;
			const found = /sensorctl: serving http:\/\/(127\.0\.0\.1):(\d+)\/\n/.exec(err);
			if (found) {
				clearTimeout(timer);
				resolve({ host: found[1], port: Number(found[2]) });
			}
		});
		child.on("exit", (code) => reject(new Error("sensorctl ended with " + code + ": " + err)));
	});
}

function stopServer() {
	const child = server;
	server = null;
	if (!child || child.exitCode !== null)
		return Promise.resolve(child ? child.exitCode : null);
	return new Promise((resolve) => {
		child.removeAllListeners("exit");
		child.on("exit", (code) => resolve(code));
		child.kill("SIGTERM");
	});
}

/// One request on a connection of its own: { status, body, ms }.
function request(address, method, urlPath, headers = {}, body = "") {
	return new Promise((resolve, reject) => {
		const begun = performance.now();
		const sent = http.request({ host: address.host, port: address.port, method, path: urlPath,
			headers, agent: false, timeout: 10000 }, (answer) => {
			let text = "";
			answer.setEncoding("utf8");
			answer.on("data", (chunk) => { text += chunk; });
			answer.on("end", () => resolve({ status: answer.statusCode, body: text,
				ms: performance.now() - begun }));
		});
		sent.on("timeout", () => sent.destroy(new Error(method + " " + urlPath + " timed out")));
		sent.on("error", reject);
		sent.end(body);
	});
}

/// Opens \a count connections; each resolves its "closed" once the server ends it.
async function attackers(address, count, opening) {
	const open = [];
	for (let i = 0; i < count; ++i) {
		const socket = net.connect(address.port, address.host);
		socket.on("error", () => {});
		const closed = new Promise((resolve) => socket.on("close", resolve));
		await new Promise((resolve, reject) => {
			socket.once("connect", resolve);
			socket.once("error", reject);
		});
		if (opening)
			socket.write(opening);
		const attacker = { socket, closed, isClosed: false };
		closed.then(() => { attacker.isClosed = true; });
		open.push(attacker);
	}
	return open;
}

async function main() {
	fs.mkdirSync(outDir, { recursive: true });
	const address = await serve(makeDevice());
	const host = address.host + ":" + address.port;
	const page = await request(address, "GET", "/", { Host: host });
	const token = /<meta name="sensor-token" content="([0-9a-f]{32})"/.exec(page.body);
	check(page.status === 200 && token, "no page with a token");

	doing = "opening the slow and idle connections";
	const begun = performance.now();
	const idle = await attackers(address, kIdle, "");
	const slow = await attackers(address, kSlow, "GET / HTTP/1.1\r\nHost: " + host + "\r\n");
	const trickle = setInterval(() => {
		for (const attacker of slow)
			if (!attacker.isClosed)
				attacker.socket.write("X-Slow: 1\r\n");
	}, kTrickleMs);
	try {
		// The user comes twice: while the attack is fresh and once it has held on.
		for (const at of [1500, 3500]) {
			await sleep(Math.max(0, at - (performance.now() - begun)));
			doing = "the user's GET / at " + at + " ms";
			const got = await request(address, "GET", "/", { Host: host });
			check(got.status === 200, "status " + got.status);
			check(got.ms < kUserBoundMs, "answered after " + Math.round(got.ms) + " ms");
			doing = "the user's POST /api/run at " + at + " ms";
			const ran = await request(address, "POST", "/api/run",
				{ Host: host, "X-Sensor-Token": token[1], "Content-Type": "application/json" },
				JSON.stringify({ commands: ["set brightness=64"] }));
			check(ran.status === 200, "status " + ran.status + ": " + ran.body);
			check(ran.ms < kUserBoundMs, "answered after " + Math.round(ran.ms) + " ms");
			console.log("web_load: at " + at + " ms GET / took " + Math.round(got.ms) +
				" ms, POST /api/run " + Math.round(ran.ms) + " ms");
		}
		doing = "waiting for the header deadline to close the attackers";
		const all = idle.concat(slow);
		const left = Math.max(0, kClosedByMs - (performance.now() - begun));
		let timer;
		await Promise.race([Promise.all(all.map((a) => a.closed)),
			new Promise((resolve) => { timer = setTimeout(resolve, left); })]);
		clearTimeout(timer);
		const open = all.filter((a) => !a.isClosed).length;
		console.log("web_load: closed by " + Math.round(performance.now() - begun) + " ms");
		check(open === 0, open + " of " + all.length + " connections still open after " +
			kClosedByMs + " ms");
	} finally {
		clearInterval(trickle);
		for (const attacker of idle.concat(slow))
			attacker.socket.destroy();
	}
	doing = "stopping the server";
	const stopping = performance.now();
	check((await stopServer()) === 0, "sensorctl did not end with 0");
	console.log("web_load: stopped in " + Math.round(performance.now() - stopping) + " ms");
}

process.on("exit", () => {
	if (server)
		server.kill("SIGKILL");
});

main().then(() => console.log("web_load: passed"), async (error) => {
	console.error("web_load: " + doing + ": " + error.message);
	await stopServer();
	process.exit(1);
});
