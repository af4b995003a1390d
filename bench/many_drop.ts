// What the two drop benchmarks share (many_files.ts on the page in Chromium, many_window.ts in the
// window): the 1,000 generated files and the floor, the tool runs the cards need (the image tool's
// read and thumbnail of every still, ffprobe's two queries and ffmpeg's thumbnail of every clip,
// ffmpeg's thumbnail of every folder) run bare by `xargs -P 2`.
import { spawnSync } from "node:child_process";
import { copyFileSync, cpSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

export const stills = 700;
export const clips = 250;
export const folders = 50;

/**
 * The parts a complete card shows: its facts, its output name and its thumbnail's address (the
 * thumbnail itself loads when its card comes into view). A card far from the view holds its parts
 * hidden while empty, and its thumbnail's address on the thumbnail's place.
 */
export const shownParts = {
  facts: ".facts:not([hidden])",
  name: ".out-zone:not([hidden]) .out-name",
  thumbnail: ":is(.thumb[data-thumb], .thumb img[src])",
};

/** A card that shows every part. */
export const completeCard = `article.card${Object.values(shownParts)
  .map((part) => `:has(${part})`)
  .join("")}`;

/** Parts a card has at most one of, so that counting them over the list says how many cards have them. */
export const countedParts = [shownParts.name, shownParts.thumbnail];

/**
 * Run in the page: how many cards there are and how many are complete (`selector`). The cheap counts
 * of `parts` come first, and the exact query, a long task of its own over a thousand cards, runs only
 * once they say all may be.
 */
export function countComplete(selector: string, parts: string[]): { cards: number; complete: number } {
  const cards = document.querySelectorAll("article.card").length;
  const counts = parts.map((part) => document.querySelectorAll(`article.card ${part}`).length);
  if (counts.some((count) => count < cards)) return { cards, complete: Math.min(...counts) };
  return { cards, complete: document.querySelectorAll(selector).length };
}

export interface Drop {
  paths: string[];
  stillPaths: string[];
  clipPaths: string[];
  folderPaths: string[];
}

function ffmpeg(...args: string[]) {
  const run = spawnSync("ffmpeg", ["-v", "error", "-y", ...args], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
}

export function makeDrop(media: string): Drop {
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

// How ffmpeg scales a thumbnail as klarvo does: 160 wide by default, else the longer side bounded.
const frameScaling = (size: number) =>
  size === 160 ? "scale=160:-1" : `scale=${size}:${size}:force_original_aspect_ratio=decrease`;

// The same tool runs, bare, two at a time, with thumbnails of the size the page asks for; answers
// the seconds they took.
export function floorSeconds(work: string, drop: Drop, sips: string, thumbnailSize = 160): number {
  const out = path.join(work, "floor");
  mkdirSync(out);
  const sipsProbes: string[] = [];
  const sipsThumbs: string[] = [];
  drop.stillPaths.forEach((p, i) => {
    sipsProbes.push("-g", "all", p);
    sipsThumbs.push("-s", "format", "jpeg", "-Z", String(thumbnailSize), "--allowPartial", p, "--out", path.join(out, `s${i}.jpg`));
  });
  const probeArgs: string[] = [];
  for (const p of drop.clipPaths) {
    probeArgs.push("-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0:s=x", p);
    probeArgs.push("-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_type", "-of", "csv=p=0", p);
  }
  const thumbArgs: string[] = [];
  drop.clipPaths.forEach((p, i) => thumbArgs.push("-ss", "0.5", "-i", p, "-frames:v", "1", "-vf", frameScaling(thumbnailSize), path.join(out, `c${i}.jpg`)));
  drop.folderPaths.forEach((p, i) =>
    thumbArgs.push("-ss", "0", "-i", path.join(p, "frame_0001.png"), "-frames:v", "1", "-vf", frameScaling(thumbnailSize), path.join(out, `f${i}.jpg`)),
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

/** The most memory the process has held, from its own account. */
export function peakRssMb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("VmHWM:"))!;
  return Number(line.split(/\s+/)[1]) / 1024;
}

/** One line of the report: what, the measure, the bound. */
export function printRows(rows: Array<[string, string, string]>): void {
  for (const [what, value, bound] of rows) console.log(`${what.padEnd(36)} ${value.padEnd(40)} ${bound}`);
}
