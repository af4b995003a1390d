// Called by run_all_images.sh. 40 copies of a photo, converted to PNG with "Kör alla" two at a time
// in the page (browser mode, Chromium), against the same klarvo-sips conversions run bare by
// `xargs -P 2`. Rounds alternate on the shared machine; each round's ratio is reported and their median.
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { binDir, closeSession, fixturesDir, openSession, pageListening, post, type Session } from "../page/e2e/support";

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

async function runAllInPage(session: Session, folder: string): Promise<number> {
  const { page } = session;
  const files = freshPhotos(folder);
  await page.reload();
  await page.locator(".drop-zone").waitFor();
  await pageListening(session.bridge);
  await post(session.bridge, "/drop", { paths: files });
  const cards = page.locator("article.card");
  await page.waitForFunction((n) => document.querySelectorAll(".row .out-name").length === n, count, { timeout: 120_000 });
  // The thumbnails of a fresh drop are made in the background; the batch is timed once they are in.
  await page.waitForFunction(
    (n) => document.querySelectorAll("article.card img").length === n,
    count,
    { timeout: 120_000 },
  );
  const first = cards.first();
  await first.locator(".chip").first().click();
  await first.locator(".preset-select").selectOption("image_png");
  await first.getByRole("button", { name: "Använd på alla" }).click();
  await page.locator("header .concurrency .cs-trigger").click();
  await page.locator("header .concurrency").getByRole("option", { name: "2", exact: true }).click();

  const start = performance.now();
  await page.getByRole("button", { name: "Kör alla" }).click();
  await page.locator("header .batch-summary", { hasText: `${count} av ${count} klara` }).waitFor({ timeout: 600_000 });
  const seconds = (performance.now() - start) / 1000;
  const written = readdirSync(folder).filter((name) => name.endsWith(".png")).length;
  if (written !== count) throw new Error(`the page wrote ${written} of ${count} files`);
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
const pairs: Array<[number, number]> = [];
try {
  const folder = path.join(session.media, "photos");
  for (let round = 0; round < rounds; round++) pairs.push([await runAllInPage(session, folder), runBare(folder)]);
} finally {
  await closeSession(session);
}
if (pageErrors.length > 0) throw new Error(pageErrors.join("\n"));
for (const [klarvo, bare] of pairs) {
  console.log(`  klarvo ${klarvo.toFixed(2)} s, xargs -P 2 ${bare.toFixed(2)} s, ratio ${(klarvo / bare).toFixed(3)}`);
}
console.log(
  `${count} images to PNG, two at a time, ${rounds} rounds: median ratio klarvo "Kör alla"/xargs ` +
    median(pairs.map(([k, b]) => k / b)).toFixed(3),
);
