// Called by run_all_images.sh. 40 copies of a photo, converted to PNG with "Kör alla" two at a time
// in the page (browser mode, Chromium), against the same klarvo-sips conversions run bare by
// `xargs -P 2`. Rounds alternate on the shared machine; each round's ratio is reported and their median.
// klarvo forks each of its runs from a waiting copy of klarvo-sips; xargs starts the tool forty times.
import { spawn, spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { binDir, closeSession, fixturesDir, openSession, pageListening, post, type Session } from "../page/e2e/support";
import { shownParts } from "./many_drop";

const count = 40;
const rounds = Number(process.env.ROUNDS ?? 3);
const photo = path.join(fixturesDir, "image/androidx_london.jpg");
const sips = path.join(binDir, "klarvo-sips");

function freshPhotos(folder: string): string[] {
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  return Array.from({ length: count }, (_, i) => {
    const file = path.join(folder, `photo${String(i).padStart(2, "0")}.jpg`);
    copyFileSync(photo, file);
    return file;
  });
}

async function runAllInPage(session: Session, folder: string, firstRound: boolean): Promise<number> {
  const { page } = session;
  const files = freshPhotos(folder);
  // The list is emptied in place: a reload would leave the old page's event stream open for a while,
  // and a drop sent to it would be lost.
  const clear = page.getByRole("button", { name: "rensa klara" });
  if (await clear.isVisible()) await clear.click();
  await page.locator("article.card").first().waitFor({ state: "detached" });
  await pageListening(session.bridge);
  await post(session.bridge, "/drop", { paths: files });
  const cards = page.locator("article.card");
  const everyCardShows = (part: string) =>
    page.waitForFunction(({ selector, n }) => document.querySelectorAll(selector).length === n, { selector: `article.card ${part}`, n: count }, { timeout: 120_000 });
  await everyCardShows(shownParts.name);
  // The thumbnails of a fresh drop are made in the background; the batch is timed once they are in.
  await everyCardShows(shownParts.thumbnail);
  const first = cards.first();
  await first.locator(".chip").first().click();
  await first.locator(".preset-select").selectOption("image_png");
  await first.getByRole("button", { name: "Använd på alla" }).click();
  if (firstRound) {
    await page.locator("header .concurrency .cs-trigger").click();
    await page.locator("header .concurrency").getByRole("option", { name: "2", exact: true }).click();
  }

  const start = performance.now();
  await page.getByRole("button", { name: "Kör alla" }).click();
  // Polled a few times a second: a wait that checks on every frame would take the processors from the jobs.
  await page.waitForFunction(
    (text) => document.querySelector("header .batch-summary")?.textContent?.includes(text),
    `${count} av ${count} klara`,
    { polling: 200, timeout: 600_000 },
  );
  const seconds = (performance.now() - start) / 1000;
  const written = readdirSync(folder).filter((name) => name.endsWith(".png")).length;
  if (written !== count) throw new Error(`the page wrote ${written} of ${count} files`);
  return seconds;
}

// The same batch sent to klarvo-bridge by this script, two at a time, without a browser: what klarvo
// itself adds. On a machine with as many processors as jobs at once, the browser's drawing takes
// its share from the conversions; this shows how much of the difference is klarvo's.
async function runAllInBridge(folder: string): Promise<number> {
  const files = freshPhotos(folder);
  const bridge = spawn(path.join(binDir, "klarvo-bridge"), [], { stdio: ["pipe", "pipe", "inherit"] });
  const answers = new Map<number, (answer: { ok?: { ok?: boolean } }) => void>();
  createInterface({ input: bridge.stdout! }).on("line", (line) => {
    const message = JSON.parse(line);
    answers.get(message.id)?.(message);
  });
  let lastId = 0;
  const call = (cmd: string, args: object) =>
    new Promise<{ ok?: { ok?: boolean } }>((resolve) => {
      answers.set(++lastId, resolve);
      bridge.stdin!.write(JSON.stringify({ id: lastId, cmd, args }) + "\n");
    });
  // A file changed a moment before its probe is probed again for its job; a dropped file is seldom that new.
  await new Promise((resolve) => setTimeout(resolve, 300));
  await Promise.all(files.map((file) => call("get_image_info", { path: file })));  // the cards
  const start = performance.now();
  const queue = [...files];
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const answer = await call("run_job", { req: { job_id: file, path: file, preset_id: "image_png" } });
      if (!answer.ok?.ok) throw new Error(`a job failed: ${JSON.stringify(answer)}`);
    }
  };
  await Promise.all([worker(), worker()]);
  const seconds = (performance.now() - start) / 1000;
  bridge.stdin!.end();
  await new Promise((resolve) => bridge.once("exit", resolve));
  return seconds;
}

function runBare(folder: string): number {
  const files = freshPhotos(folder);
  const start = performance.now();
  const run = spawnSync("xargs", ["-P", "2", "-I", "{}", sips, "-s", "format", "png", "{}", "--out", "{}.png"], {
    input: files.join("\n") + "\n",
    stdio: ["pipe", "ignore", "inherit"],
  });
  const seconds = (performance.now() - start) / 1000;
  if (run.status !== 0) throw new Error("the bare conversions failed");
  return seconds;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const pageErrors: string[] = [];
const session = await openSession("bench-run-all", pageErrors);
const rows: Array<[number, number, number]> = [];
try {
  const folder = path.join(session.media, "photos");
  for (let round = 0; round < rounds; round++) {
    rows.push([await runAllInPage(session, folder, round === 0), await runAllInBridge(folder), runBare(folder)]);
  }
} finally {
  await closeSession(session);
}
if (pageErrors.length > 0) throw new Error(pageErrors.join("\n"));
for (const [page, bridge, bare] of rows) {
  console.log(
    `  "Kör alla" in the page ${page.toFixed(2)} s, klarvo-bridge alone ${bridge.toFixed(2)} s, ` +
      `xargs -P 2 ${bare.toFixed(2)} s`,
  );
}
console.log(
  `${count} images to PNG, two at a time, ${rounds} rounds: median ratio klarvo "Kör alla"/xargs ` +
    `${median(rows.map(([p, , b]) => p / b)).toFixed(3)}, klarvo-bridge alone/xargs ` +
    median(rows.map(([, k, b]) => k / b)).toFixed(3),
);
