// What the end-to-end tests share: where the built programs and the real fixtures are, and ffmpeg.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export const binDir = process.env.KLARVO_BIN_DIR ?? path.resolve(here, "../../build/bin");
export const shots = path.resolve(binDir, "../test-artifacts/page");
// The shared fixtures lie beside the checkout, wherever it was cloned.
export const fixturesDir = path.resolve(here, "../../../shared/fixtures");

export function ffmpeg(...args: string[]) {
  const run = spawnSync("ffmpeg", ["-v", "error", "-y", ...args], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
}
