// Called by many_files.sh. 700 stills, 250 one-second clips and 50 folders of PNG frames dropped at
// once on the page (browser mode, Chromium). Reported beside the floor, the tool runs the cards need
// (the image tool's read and thumbnail of every still, ffprobe's two queries and ffmpeg's thumbnail
// of every clip, ffmpeg's thumbnail of every folder) run bare by `xargs -P 2` in the same run:
// the time until every card is complete, the page's calls per card, its longest main-thread task and
// longest frame gap after the first second, and the peak memory of the page and of klarvo-bridge.
import { spawnSync } from "node:child_process";
import { copyFileSync, cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { binDir, closeSession, ffmpeg, openSession, post } from "../page/e2e/support";

const stills = 700;
const clips = 250;
const folders = 50;
const sips = path.join(binDir, "klarvo-sips");

function makeDrop(media: string): { paths: string[]; stillPaths: string[]; clipPaths: string[]; folderPaths: string[] } {
  const picture = (frames: number, size: string) => ["-f", "lavfi", "-i", `testsrc2=size=${size}:rate=25:duration=${frames / 25}`];
  ffmpeg(...picture(stills, "640x480"), "-frames:v", String(stills), path.join(media, "still_%04d.png"));
  const stillPaths = Array.from({ length: stills }, (_, i) => path.join(media, `still_${String(i + 1).padStart(4, "0")}.png`));
  const clip = path.join(media, "clip_0000.mp4");
  ffmpeg(...picture(25, "640x360"), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip);
  const clipPaths = [clip];
  for (let i = 1; i < clips; i += 1) {
    clipPaths.push(path.join(media, `clip_${String(i).padStart(4, "0")}.mp4`));
    copyFileSync(clip, clipPaths[i]);
  }
  const first = path.join(media, "frames_000");
  mkdirSync(first);
  ffmpeg(...picture(10, "640x360"), "-frames:v", "10", path.join(first, "frame_%04d.png"));
  const folderPaths = [first];
  for (let i = 1; i < folders; i += 1) {
    folderPaths.push(path.join(media, `frames_${String(i).padStart(3, "0")}`));
    cpSync(first, folderPaths[i], { recursive: true });
  }
  return { paths: [...stillPaths, ...clipPaths, ...folderPaths], stillPaths, clipPaths, folderPaths };
}

// The same tool runs, bare, two at a time; answers the seconds they took.
function floorSeconds(work: string, drop: ReturnType<typeof makeDrop>): number {
  const out = path.join(work, "floor");
  mkdirSync(out);
  const sipsProbes: string[] = [];
  const sipsThumbs: string[] = [];
  drop.stillPaths.forEach((p, i) => {
    sipsProbes.push("-g", "all", p);
    sipsThumbs.push("-s", "format", "jpeg", "-Z", "160", "--allowPartial", p, "--out", path.join(out, `s${i}.jpg`));
  });
  const probeArgs: string[] = [];
  for (const p of drop.clipPaths) {
    probeArgs.push("-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0:s=x", p);
    probeArgs.push("-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_type", "-of", "csv=p=0", p);
  }
  const thumbArgs: string[] = [];
  drop.clipPaths.forEach((p, i) => thumbArgs.push("-ss", "0.5", "-i", p, "-frames:v", "1", "-vf", "scale=160:-1", path.join(out, `c${i}.jpg`)));
  drop.folderPaths.forEach((p, i) =>
    thumbArgs.push("-ss", "0", "-i", path.join(p, "frame_0001.png"), "-frames:v", "1", "-vf", "scale=160:-1", path.join(out, `f${i}.jpg`)),
  );
  const list = (name: string, args: string[]) => {
    writeFileSync(path.join(work, name), args.join("\0") + "\0");
    return path.join(work, name);
  };
  const script = [
    `xargs -0 -n 3 -P 2 ${sips} < ${list("sips-probe.args", sipsProbes)} > /dev/null`,
    `xargs -0 -n 9 -P 2 ${sips} < ${list("sips-thumb.args", sipsThumbs)} > /dev/null`,
    `xargs -0 -n 9 -P 2 ffprobe < ${list("probe.args", probeArgs)} > /dev/null`,
    `xargs -0 -n 9 -P 2 ffmpeg -y -v error < ${list("thumb.args", thumbArgs)}`,
  ].join(" && ");
  const start = performance.now();
  const run = spawnSync("bash", ["-c", script], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`the floor failed: ${run.stderr}`);
  return (performance.now() - start) / 1000;
}

function peakRssMb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmHWM:"))!;
  return Number(line.split(/\s+/)[1]) / 1024;
}

async function main() {
  const pageErrors: string[] = [];
  const session = await openSession("bench-many", pageErrors);
  try {
    const { page, media } = session;
    const drop = makeDrop(media);
    let calls = 0;
    const refused: string[] = [];
    page.on("request", (request) => {
      if (request.url().includes("/invoke/")) calls += 1;
    });
    page.on("requestfailed", (request) => refused.push(`${request.url()}: ${request.failure()?.errorText}`));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    let peakHeap = 0;
    const sampler = setInterval(() => {
      void cdp.send("Performance.getMetrics").then(({ metrics }) => {
        const heap = metrics.find((m) => m.name === "JSHeapTotalSize")?.value ?? 0;
        peakHeap = Math.max(peakHeap, heap);
      }, () => {});
    }, 250);
    await page.evaluate(() => {
      const w = window as unknown as { longest: number; gap: number; since: number };
      w.longest = 0;
      w.gap = 0;
      w.since = performance.now() + 1000;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) if (entry.startTime > w.since) w.longest = Math.max(w.longest, entry.duration);
      }).observe({ type: "longtask" });
      let last = performance.now();
      const frame = (now: number) => {
        if (now > w.since) w.gap = Math.max(w.gap, now - last);
        last = now;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const start = performance.now();
    await post(session.bridge, "/drop", { paths: drop.paths });
    await page.waitForFunction(
      (n) => {
        const cards = document.querySelectorAll("article.card");
        if (cards.length !== n) return false;
        for (const card of cards) {
          const thumb = card.querySelector<HTMLImageElement>(".thumb img");
          if (!thumb?.complete || thumb.naturalWidth === 0) return false;
          if (!card.querySelector(".out-name") || !card.querySelector(".facts")) return false;
        }
        return true;
      },
      drop.paths.length,
      { polling: 500, timeout: 1_200_000 },
    );
    const pageSeconds = (performance.now() - start) / 1000;
    clearInterval(sampler);
    const { longest, gap } = await page.evaluate(() => {
      const w = window as unknown as { longest: number; gap: number };
      return { longest: w.longest, gap: w.gap };
    });
    const bridgeMb = peakRssMb(session.bridge.process.pid!);
    const floor = floorSeconds(session.home, drop);
    const rows: Array<[string, string, string]> = [
      ["every card complete", `${pageSeconds.toFixed(1)} s (floor ${floor.toFixed(1)} s, ${(pageSeconds / floor).toFixed(2)}×)`, "≤ 1.2×"],
      ["calls per card", (calls / drop.paths.length).toFixed(2), "≤ 3"],
      ["longest main-thread task after 1 s", `${longest.toFixed(0)} ms`, "≤ 100 ms"],
      ["longest frame gap after 1 s", `${gap.toFixed(0)} ms`, "≤ 100 ms"],
      ["page peak JS heap", `${(peakHeap / 2 ** 20).toFixed(0)} MB`, "≤ 500 MB"],
      ["klarvo-bridge peak RSS", `${bridgeMb.toFixed(0)} MB`, "≤ 300 MB"],
      ["refused calls", String(refused.length), "0"],
    ];
    for (const [what, value, bound] of rows) console.log(`${what.padEnd(36)} ${value.padEnd(40)} ${bound}`);
  } finally {
    await closeSession(session);
  }
}

await main();
