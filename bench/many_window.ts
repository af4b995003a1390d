// Called by many_window.sh under Xvfb. The drop of many_files.ts, 700 stills, 250 one-second clips
// and 50 folders of PNG frames, on klarvo's window, driven through its test control (see
// src/window/linux/test_control.cpp). Reported beside the floor (the same tool runs, bare, by
// `xargs -P 2`, in the same run): the time until every card is complete, the page's calls per card
// and the most it had under way at once, the longest gap between the page's frames after the first
// second, how many cards are left unrendered (content-visibility), how late the GTK main loop answered the test control at worst (asked every 100 ms), and the
// peak memory of klarvo-window and of the web process that shows the page.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { processTree } from "./process_tree.mjs";
import type { Writable } from "node:stream";
import { thumbnailPixels } from "../page/src/lib/thumbnail_size";
import { completeCard, countComplete, countedParts, floorSeconds, makeDrop, peakRssMb, printRows } from "./many_drop";

const binDir = path.resolve(process.env.KLARVO_BIN_DIR ?? "../build/bin");

type Answer = { id: number; ok?: unknown; err?: string };

// One request a line to the window's test control, answers matched by id.
function controlOf(child: ChildProcess) {
  const stream = child.stdio[3] as Writable & NodeJS.ReadableStream;
  const waiting = new Map<number, (answer: Answer) => void>();
  createInterface({ input: stream }).on("line", (line) => {
    const answer = JSON.parse(line) as Answer;
    waiting.get(answer.id)?.(answer);
    waiting.delete(answer.id);
  });
  let last = 0;
  const ask = (request: Record<string, unknown>): Promise<unknown> => {
    const id = (last += 1);
    const answered = new Promise<Answer>((resolve) => waiting.set(id, resolve));
    stream.write(JSON.stringify({ ...request, id }) + "\n");
    return answered.then((answer) => {
      if ("err" in answer) throw new Error(`${String(request.op)}: ${answer.err}`);
      return answer.ok;
    });
  };
  return { ask, eval: (script: string) => ask({ op: "eval", script }), close: () => stream.end() };
}

// The page counts its calls to the window's bridge, and how many were under way at once, and the
// longest gap between two of its frames once the first second is over.
const instrument = `
  const handler = window.webkit.messageHandlers.klarvo;
  const post = handler.postMessage.bind(handler);
  const m = (window.measures = { calls: 0, running: 0, mostRunning: 0, gap: 0, since: performance.now() + 1000 });
  handler.postMessage = (message) => {
    if (JSON.parse(message).kind !== "invoke") return post(message);
    m.calls += 1;
    m.running += 1;
    m.mostRunning = Math.max(m.mostRunning, m.running);
    return post(message).finally(() => (m.running -= 1));
  };
  let last = performance.now();
  const frame = (now) => {
    if (now > m.since) m.gap = Math.max(m.gap, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  m.skipped = new Set();
  document.addEventListener("contentvisibilityautostatechange", (e) => (e.skipped ? m.skipped.add(e.target) : m.skipped.delete(e.target)), true);
  return CSS.supports("content-visibility", "auto");
`;

// Native queries only, as in many_files.ts.
const progress = `
  const measures = window.measures;
  return { ...(${countComplete.toString()})(${JSON.stringify(completeCard)}, ${JSON.stringify(countedParts)}), measures: { ...measures, skipped: measures.skipped.size } };
`;

// The peak memory of each process under `root`, by program name.
function peaksByProgram(root: number): Map<string, number> {
  const tree: number[] = processTree(root);
  const peaks = new Map<string, number>();
  for (const pid of tree) {
    try {
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      peaks.set(name, Math.max(peaks.get(name) ?? 0, peakRssMb(pid)));
    } catch {}
  }
  return peaks;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const home = mkdtempSync(path.join(tmpdir(), "klarvo-bench-window-"));
  const media = path.join(home, "media");
  mkdirSync(media);
  const child = spawn(path.join(binDir, "klarvo"), [], {
    stdio: ["ignore", "ignore", "inherit", "pipe"],
    env: { ...process.env, HOME: home, XDG_CACHE_HOME: path.join(home, "cache"), KLARVO_TEST_FD: "3", NO_AT_BRIDGE: "1" },
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const control = controlOf(child);
  try {
    const drop = makeDrop(media);
    await control.ask({ op: "wait_answered", command: "list_icc_profiles" });
    for (let tries = 0; !(await control.eval("return document.querySelector('.drop-zone') !== null;")); tries += 1) {
      if (tries > 200) throw new Error("the page never showed its drop zone");
      await sleep(50);
    }
    const containment = (await control.eval(instrument)) as boolean;
    const start = performance.now();
    let lateness = 0;
    let done = false;
    // The GTK main loop answers the test control itself: how long an answer takes is how late it runs.
    const probing = (async () => {
      while (!done) {
        const asked = performance.now();
        await control.ask({ op: "window" });
        if (asked - start > 1000) lateness = Math.max(lateness, performance.now() - asked);
        await sleep(100);
      }
    })();
    await control.ask({ op: "drag", paths: drop.paths, drop: true });
    type Progress = { cards: number; complete: number; measures: { calls: number; mostRunning: number; gap: number; skipped: number } };
    let state: Progress;
    for (;;) {
      state = (await control.eval(progress)) as Progress;
      if (state.complete === drop.paths.length) break;
      if (performance.now() - start > 1_200_000) throw new Error(`only ${state.complete} cards complete after 20 minutes`);
      await sleep(500);
    }
    const seconds = (performance.now() - start) / 1000;
    done = true;
    await probing;
    const peaks = peaksByProgram(child.pid!);
    const ratio = Number(await control.eval("return window.devicePixelRatio;"));
    const floor = floorSeconds(home, drop, path.join(binDir, "klarvo-sips"), thumbnailPixels(ratio));
    const { calls, mostRunning, gap, skipped } = state.measures;
    printRows([
      ["every card complete", `${seconds.toFixed(1)} s (floor ${floor.toFixed(1)} s, ${(seconds / floor).toFixed(2)}×)`, "≤ 1.2×"],
      ["calls per card", (calls / drop.paths.length).toFixed(2), "≤ 3"],
      ["most calls under way at once", String(mostRunning), "the page's queue: 4 and the few outside it"],
      ["longest frame gap after 1 s", `${gap.toFixed(0)} ms`, "≤ 100 ms"],
      ["GTK main loop, latest answer", `${lateness.toFixed(0)} ms`, "≤ 100 ms"],
      ["klarvo-window peak RSS", `${(peaks.get("klarvo-window") ?? 0).toFixed(0)} MB`, "≤ 300 MB"],
      ["web process peak RSS", `${(peaks.get("WebKitWebProces") ?? 0).toFixed(0)} MB`, "≤ 500 MB"],
      ["content-visibility in WebKitGTK", containment ? "supported" : "not supported", "supported"],
      ["cards not laid out at the end", `${skipped} of ${drop.paths.length}`, "all but those near the view"],
    ]);
  } finally {
    control.close(); // klarvo quits when its test control closes
    await exited;
    rmSync(home, { recursive: true, force: true });
  }
}

await main();
