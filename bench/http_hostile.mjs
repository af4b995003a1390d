// Browser mode under a pipelining attack: HOSTILE connections (200 unless given) each send many
// requests for the page's script without the token and never read an answer; a connection the
// server closes is opened again, until the measuring is done. Meanwhile 200 sequential get_version
// calls with the token, over one kept-alive connection as the page makes them, are timed. The same
// calls are timed first without the attack, in the same run. Loopback only; everything stops by
// itself once the calls are done.
import { spawn } from "node:child_process";
import http from "node:http";
import net from "node:net";
import readline from "node:readline";

const bridge = process.argv[2];
const hostileCount = Number(process.argv[3] ?? 200);
const child = spawn(bridge, ["--http", "0"], { stdio: ["ignore", "pipe", "inherit"] });
const first = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
const address = new URL(first);
const port = Number(address.port);
const token = address.searchParams.get("token");

async function get(path) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve(body));
    }).on("error", reject);
  });
}

// The largest script the page loads, as a browser would ask for it.
const index = await get("/");
const scripts = [...index.matchAll(/src="([^"]+\.js)"/g)].map((m) => m[1]);
const script = scripts[0] ?? "/index.html";

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
function call() {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        agent, host: "127.0.0.1", port, method: "POST", path: "/invoke/get_version",
        headers: { "X-Klarvo-Token": token, "Content-Type": "application/json" },
      },
      (res) => { res.resume(); res.on("end", resolve); },
    );
    req.on("error", reject);
    req.end("{}");
  });
}

async function measure(count) {
  const times = [];
  for (let i = 0; i < count + 10; i++) {
    const start = process.hrtime.bigint();
    await call();
    if (i >= 10) times.push(Number(process.hrtime.bigint() - start) / 1e6);  // the first ten warm up
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.ceil(q * times.length) - 1)];
  return { median: at(0.5), p95: at(0.95), max: times[times.length - 1] };
}

let attacking = true;
const hostile = new Set();
const request = `GET ${script} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`.repeat(64);
function openHostile() {
  if (!attacking) return;
  const socket = net.connect({ host: "127.0.0.1", port }, () => {
    socket.pause();  // nothing is ever read: the answers pile up in the buffers
    socket.write(request);
  });
  hostile.add(socket);
  socket.on("error", () => {});
  socket.on("close", () => {
    hostile.delete(socket);
    setTimeout(openHostile, 10);
  });
}

const quiet = await measure(200);
for (let i = 0; i < hostileCount; i++) openHostile();
await new Promise((resolve) => setTimeout(resolve, 500));  // the attack is under way
const attacked = await measure(200);
attacking = false;
for (const socket of hostile) socket.destroy();

const line = (name, t) =>
  `${name}: median ${t.median.toFixed(2)} ms, p95 ${t.p95.toFixed(2)} ms, max ${t.max.toFixed(2)} ms`;
console.log(`get_version with the token over HTTP, 200 calls (${script})`);
console.log(line("  no attack", quiet));
console.log(line(`  ${hostileCount} pipelining connections that never read`, attacked));
agent.destroy();
child.kill("SIGTERM");
