// Browser mode's answer time: 200 sequential get_version calls over one kept-alive connection,
// the way the page makes them; prints the median and the 90th percentile per call.
import { spawn } from "node:child_process";
import http from "node:http";
import readline from "node:readline";

const bridge = process.argv[2];
const child = spawn(bridge, ["--http", "0"], { stdio: ["ignore", "pipe", "inherit"] });
const first = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
const address = new URL(first);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function call() {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        agent, host: address.hostname, port: address.port, method: "POST", path: "/invoke/get_version",
        headers: { "X-Klarvo-Token": address.searchParams.get("token"), "Content-Type": "application/json" },
      },
      (res) => { res.resume(); res.on("end", resolve); },
    );
    req.on("error", reject);
    req.end("{}");
  });
}

const times = [];
for (let i = 0; i < 210; i++) {
  const start = process.hrtime.bigint();
  await call();
  if (i >= 10) times.push(Number(process.hrtime.bigint() - start) / 1e6);  // the first ten warm up
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.floor(q * (times.length - 1))];
console.log(`get_version over HTTP, ${times.length} calls: median ${at(0.5).toFixed(2)} ms, p90 ${at(0.9).toFixed(2)} ms`);
agent.destroy();
child.kill("SIGTERM");
