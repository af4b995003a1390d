// Called by window_start.sh under Xvfb. klarvo is page-ready when the page's get_version call has
// been answered through the bridge (its test control reports that moment). MiniBrowser shows the
// same built files from disk; without klarvo's bridge the page's get_version call fails at once,
// and that failure, which WebKit reports on standard error, marks the same moment there.
import { spawn } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { processTree } from "./process_tree.mjs";

const build = process.argv[2] ?? "build";
const klarvo = path.resolve(build, "bin/klarvo");
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const runs = Number(process.env.RUNS ?? 5);
const idleMs = 3000;
const env = { ...process.env, NO_AT_BRIDGE: "1", MESA_SHADER_CACHE_DISABLE: "true" };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Resident and proportional set size, in KiB, of a process and all its descendants.
function treeMemory(root) {
  const tree = processTree(root);
  let rss = 0;
  let pss = 0;
  for (const pid of tree) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
      pss += Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    } catch {}
  }
  return { processes: tree.length, rss, pss };
}

function exited(child) {
  return child.exitCode !== null ? Promise.resolve() : new Promise((resolve) => child.once("exit", resolve));
}

async function runKlarvo() {
  const start = performance.now();
  const child = spawn(klarvo, [], { stdio: ["ignore", "ignore", "inherit", "pipe"], env: { ...env, KLARVO_TEST_FD: "3" } });
  const control = child.stdio[3];
  const answers = createInterface({ input: control });
  const answered = new Promise((resolve) => answers.once("line", resolve));
  control.write(JSON.stringify({ id: 1, op: "wait_answered", command: "get_version" }) + "\n");
  await answered;
  const ready = performance.now() - start;
  await sleep(idleMs);
  const memory = treeMemory(child.pid);
  control.end();  // klarvo quits when its control closes
  await exited(child);
  return { ready, ...memory };
}

async function runMiniBrowser(pageUrl) {
  const start = performance.now();
  const child = spawn(
    miniBrowser,
    ["--enable-write-console-messages-to-stdout=true", "--allow-file-access-from-file-urls=true", pageUrl],
    { stdio: ["ignore", "ignore", "pipe"], env },
  );
  const lines = createInterface({ input: child.stderr });
  await new Promise((resolve) => lines.on("line", (line) => line.includes("Unhandled Promise Rejection") && resolve()));
  const ready = performance.now() - start;
  await sleep(idleMs);
  const memory = treeMemory(child.pid);
  child.kill("SIGTERM");
  await exited(child);
  return { ready, ...memory };
}

// The built page, its addresses made relative so that it loads from a file: address.
const pageDir = mkdtempSync(path.join(tmpdir(), "klarvo-bench-page-"));
cpSync(path.resolve("page/dist"), pageDir, { recursive: true });
const index = path.join(pageDir, "index.html");
writeFileSync(index, readFileSync(index, "utf8").replaceAll('="/', '="./'));

const results = { klarvo: [], miniBrowser: [] };
try {
  for (let i = 0; i < runs; i++) {
    results.klarvo.push(await runKlarvo());
    results.miniBrowser.push(await runMiniBrowser("file://" + index));
  }
} finally {
  rmSync(pageDir, { recursive: true, force: true });
}

const summary = (list) => ({
  ready: median(list.map((r) => r.ready)),
  rss: median(list.map((r) => r.rss)),
  pss: median(list.map((r) => r.pss)),
  processes: median(list.map((r) => r.processes)),
});
const k = summary(results.klarvo);
const m = summary(results.miniBrowser);
const row = (name, s) =>
  `${name.padEnd(12)} ${s.ready.toFixed(0).padStart(8)} ms ${(s.rss / 1024).toFixed(1).padStart(8)} MiB ${(s.pss / 1024).toFixed(1).padStart(8)} MiB ${String(s.processes).padStart(6)}`;
console.log(`window start, median of ${runs} runs each, alternating; memory after ${idleMs} ms idle`);
console.log(`${"".padEnd(12)} ${"ready".padStart(11)} ${"tree RSS".padStart(12)} ${"tree PSS".padStart(12)} ${"procs".padStart(6)}`);
console.log(row("klarvo", k));
console.log(row("MiniBrowser", m));
console.log(
  `ratio klarvo/MiniBrowser: ready ${(k.ready / m.ready).toFixed(2)}, RSS ${(k.rss / m.rss).toFixed(2)}, PSS ${(k.pss / m.pss).toFixed(2)}`,
);
