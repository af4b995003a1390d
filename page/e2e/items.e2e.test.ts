// Dropping real clips on the built page in Chromium, converting them with the real ffmpeg.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type Locator, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { closeSession, ffmpeg, nextFrame, openSession, post as postTo, shots, type Bridge, type Session } from "./support";

let media: string;
let bridge: Bridge;
let page: Page;
const pageErrors: string[] = [];

// A clip with a test picture, and a tone when `audio` is set.
function clip(name: string, seconds: number, size: string, audio: boolean): string {
  const out = path.join(media, name);
  const picture = ["-f", "lavfi", "-i", `testsrc2=size=${size}:rate=25:duration=${seconds}`];
  const tone = audio ? ["-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`] : [];
  ffmpeg(...picture, ...tone, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", ...(audio ? ["-c:a", "aac"] : []), out);
  return out;
}

const post = (pathname: string, body: unknown) => postTo(bridge, pathname, body);

const drop = (...paths: string[]) => post("/drop", { paths });
const progress = (job_id: string, frame: number, total: number) =>
  post("/emit", { event: "klarvo:progress", payload: { job_id, frame, total } });

const cards = () => page.locator("article.card");
const card = (label: string) => page.locator("article.card", { has: page.locator(".label", { hasText: label }) });
const jobId = async (c: Locator) => (await c.getAttribute("data-job-id"))!;
const outName = (c: Locator) => c.locator(".row .out-name");
const chipTexts = async (c: Locator) => (await c.locator(".chip").allTextContents()).map((t) => t.trim().replace(/\s*([▸▾])$/, "$1"));

async function shoot(name: string) {
  for (const [w, h] of [
    [920, 600],
    [680, 400],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    await page.screenshot({ path: path.join(shots, `${name}-${w}x${h}.png`) });
  }
  await page.setViewportSize({ width: 920, height: 600 });
}

async function removeAll() {
  while ((await cards().count()) > 0) await cards().first().locator("button.remove").click();
}

// Every text a locator shows from now on, including ones that last only a moment.
async function recordTexts(selector: string, name: string) {
  await page.evaluate(
    ([sel, key]) => {
      const seen: string[] = [];
      (window as unknown as Record<string, string[]>)[key] = seen;
      const note = () => {
        for (const el of document.querySelectorAll(sel)) {
          const text = (el.textContent ?? "").replace(/\s+/g, " ").trim();
          if (seen[seen.length - 1] !== text) seen.push(text);
        }
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
      note();
    },
    [selector, name],
  );
}
const recorded = (name: string) => page.evaluate((key) => (window as unknown as Record<string, string[]>)[key], name);

let session: Session;

beforeAll(async () => {
  session = await openSession("items", pageErrors);
  ({ media, bridge, page } = session);
});

afterAll(() => closeSession(session));

describe("items on the page", () => {
  it("analyses a dropped batch, then shows the cards in drop order", async () => {
    await shoot("empty");
    const a = clip("a clip with a rather long name that will not fit on one card row.mp4", 1, "320x180", true);
    const b = clip("b.mov", 1, "160x90", false);
    const notes = path.join(media, "notes.txt");
    writeFileSync(notes, "not media");
    await recordTexts(".drop-zone", "zone");
    await drop(a, b, notes);
    await expect.poll(() => cards().count()).toBe(3);
    await expect.poll(() => page.locator(".drop-zone").textContent()).toBe("dra fler hit");
    const zone = await recorded("zone");
    expect(zone).toContain("analyserar 3 filer…");
    expect(zone.indexOf("analyserar 3 filer…")).toBeLessThan(zone.indexOf("dra fler hit"));
    // Cards come in the order the analyses answer; the unknown file needs no probe and may come first.
    expect((await cards().locator(".label").allTextContents()).sort()).toEqual([path.basename(a), "b.mov", "notes.txt"]);

    const video = card("a clip");
    await expect.poll(() => outName(video).textContent()).toContain("_h264_crf20.mp4");
    await expect.poll(() => video.locator(".thumb img").count()).toBe(1);
    expect(await video.locator(".facts").textContent()).toBe("320×180");
    expect(await chipTexts(video)).toEqual(["MP4 (h264)·CRF20▸", "Oförändrad▸", "ⓘ"]);
    const unknown = card("notes.txt");
    expect(await unknown.locator(".unknown-text").textContent()).toBe("okänd filtyp");
    expect(await unknown.locator("button").allTextContents()).toEqual(["×"]);
    await shoot("dropped");
  });

  it("renames the output when the CRF or a colour tag changes", async () => {
    const b = card("b.mov");
    await b.locator(".chip", { hasText: "MP4" }).click();
    await expect.poll(() => b.locator(".size-select option").allTextContents()).toEqual(["Original (160×90)", "50% (80×44)"]);
    expect(await b.locator(".check", { hasText: "Inkludera ljud" }).textContent()).toContain("(källan har inget ljud)");
    await b.locator(".crf-select").selectOption({ label: "18 — nästan utan tapp (filer blir stora)" });
    await expect.poll(() => outName(b).textContent()).toBe("→ b_h264_crf18_noaudio.mp4");
    expect((await chipTexts(b))[0]).toBe("MP4 (h264)·CRF18▾");

    await b.locator(".chip", { hasText: "Oförändrad" }).click();
    await expect.poll(() => b.locator(".color-panel .cs-value").first().textContent()).toMatch(/^behåll källan \(/);
    expect(await b.locator(".preset-panel").count()).toBe(0);
    const transfer = b.locator(".color-panel .cs").nth(1);
    await transfer.locator(".cs-trigger").click();
    await transfer.getByRole("option", { name: /^bt709 — broadcast/ }).click();
    await expect.poll(() => outName(b).textContent()).toBe("→ b_retagged.mov");
    expect(await b.locator(".chip", { hasText: "Rec.709" }).count()).toBe(1);
    expect(await b.locator(".color-panel .check input").first().isChecked()).toBe(true);
    await shoot("colour-panel");

    await b.locator(".color-panel .check input").first().uncheck();
    await expect.poll(() => outName(b).textContent()).toBe("→ b_h264_crf18_noaudio_colortagged.mp4");
    await transfer.locator(".cs-trigger").click();
    await transfer.getByRole("option").first().click();
    await expect.poll(() => outName(b).textContent()).toBe("→ b_h264_crf18_noaudio.mp4");
    expect(await b.locator(".color-panel .check").count()).toBe(0);
  });

  it("shows an image on its own format, not runnable, and a sequence with its frames", async () => {
    const photo = path.join(media, "photo.png");
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64", "-frames:v", "1", photo);
    const frames = path.join(media, "frames");
    mkdirSync(frames);
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "3", path.join(frames, "f_%04d.png"));
    await drop(photo, frames);
    const [image, sequence] = [card("photo.png"), card("frames")];
    await expect.poll(() => outName(image).textContent()).toBe("→ photo.png");
    expect(await chipTexts(image)).toEqual(["PNG▸", "ICC▸"]);
    expect(await image.locator("button.run").isDisabled()).toBe(true);
    expect(await image.locator("button.run").getAttribute("title")).toBe(
      "ingen ändring vald — välj annat format eller en ICC-åtgärd",
    );
    await image.locator(".chip", { hasText: "PNG" }).click();
    await image.locator(".preset-select").selectOption("image_tiff");
    await expect.poll(() => outName(image).textContent()).toBe("→ photo.tiff");
    expect(await image.locator("button.run").isEnabled()).toBe(true);
    await expect.poll(() => sequence.locator(".facts").first().textContent()).toBe("3 frames");
    await expect.poll(() => outName(sequence).textContent()).toMatch(/\.mp4$/);
    await shoot("kinds");
  });

  it("converts a video, showing progress, then ✓ klar with its times", async () => {
    await removeAll();
    const source = clip("run.mp4", 6, "640x360", true);
    await drop(source);
    const c = card("run.mp4");
    await expect.poll(() => outName(c).textContent()).toBe("→ run_h264_crf20.mp4");
    const target = (await outName(c).getAttribute("title"))!;
    expect(target).toBe(path.join(media, "run_h264_crf20.mp4"));
    await recordTexts(`article[data-job-id="${await jobId(c)}"] .bar-text`, "bar");
    await c.locator("button.run").click();
    await expect.poll(() => c.locator("button.run").textContent()).toBe("kör igen");
    const bar = await recorded("bar");
    expect(bar.some((text) => /^\d+ \/ 150 frames \(\d+%\)$/.test(text) && text !== "150 / 150 frames (100%)")).toBe(true);
    expect(bar[bar.length - 1]).toBe("150 / 150 frames (100%)");
    expect(await c.locator(".timing").textContent()).toMatch(
      /^✓ klar \d\d:\d\d:\d\d\s*·\s*start \d\d:\d\d:\d\d\s*·\s*tog \d+,\d s$/,
    );
    expect(await c.locator(".result .out-name").textContent()).toBe("run_h264_crf20.mp4");
    const reveal = c.locator("button.reveal");
    expect([await reveal.textContent(), await reveal.getAttribute("title")]).toEqual(["Visa i filhanteraren ›", "Visa i filhanteraren"]);
    expect(existsSync(target)).toBe(true);
    expect(await c.evaluate((el) => getComputedStyle(el).borderColor)).toBe("rgb(63, 125, 68)");
    await shoot("done");
  });

  it("keeps the result line on the file written while a later CRF change moves the new name", async () => {
    const c = card("run.mp4");
    const written = path.join(media, "run_h264_crf20.mp4");
    await c.locator(".chip", { hasText: "MP4" }).click();
    await c.locator(".crf-select").selectOption({ label: "18 — nästan utan tapp (filer blir stora)" });
    await expect.poll(() => outName(c).textContent()).toBe("→ run_h264_crf18.mp4");
    const result = c.locator(".result .out-name");
    expect([await result.textContent(), await result.getAttribute("title")]).toEqual(["run_h264_crf20.mp4", written]);
    // Answered here, so that no file manager opens on the test machine.
    const revealed: unknown[] = [];
    await page.route("**/invoke/reveal_in_finder", (route) => {
      revealed.push(route.request().postDataJSON());
      return route.fulfill({ json: { ok: null } });
    });
    await c.locator("button.reveal").click();
    await expect.poll(() => revealed).toEqual([{ path: written }]);
    await page.unroute("**/invoke/reveal_in_finder");
  });

  it("shows a failed job's message in red and Kör, and leaves its source alone", async () => {
    const broken = path.join(media, "broken.mp4");
    writeFileSync(broken, "this is no video");
    await drop(broken);
    const c = card("broken.mp4");
    await expect.poll(() => c.locator("button.run").isEnabled()).toBe(true);
    await c.locator("button.run").click();
    await expect.poll(() => c.locator(".message.error").count()).toBe(1);
    expect(await c.locator("button.run").textContent()).toBe("Kör");
    expect(await c.locator(".bar").count()).toBe(0);
    expect(await c.locator(".message").evaluate((el) => getComputedStyle(el).color)).toBe("rgb(224, 108, 98)");
    expect(readFileSync(broken, "utf8")).toBe("this is no video");
    // ffmpeg's own words are one click away, under the short message.
    const toggle = c.locator("button.detail-toggle");
    expect(await toggle.textContent()).toBe("Visa detaljer ▸");
    await toggle.click();
    expect(await toggle.textContent()).toBe("Visa detaljer ▾");
    expect(await c.locator(".detail pre").textContent()).toContain("Invalid data found when processing input");
    expect(readdirSync(media).filter((name) => name.startsWith("broken_") || name.startsWith(".klarvo-"))).toEqual([]);
    await shoot("failed");
  });

  it("stops a running job with Avbryt, leaving no output and the source as it was", async () => {
    const long = clip("long.mp4", 30, "320x180", false);
    const before = readFileSync(long);
    await drop(long);
    const c = card("long.mp4");
    await expect.poll(() => c.locator("button.run").isEnabled()).toBe(true);
    await c.locator("button.run").click();
    await expect.poll(() => c.locator(".bar").count()).toBe(1);
    const stop = c.getByRole("button", { name: "Avbryt" });
    expect(await stop.getAttribute("title")).toBe("Avbryt jobbet");
    await stop.click();
    await expect.poll(() => c.locator(".message").textContent(), { timeout: 5000 }).toBe("avbruten");
    expect(await c.locator("button.run").textContent()).toBe("Kör");
    expect(readdirSync(media).filter((name) => name.startsWith("long_") || name.startsWith(".klarvo-"))).toEqual([]);
    expect(readFileSync(long).equals(before)).toBe(true);
  });

  it("runs two items at once, each following only its own progress", async () => {
    await removeAll();
    const one = clip("one.mp4", 8, "640x360", false);
    const two = clip("two.mp4", 8, "640x360", false);
    const long = clip("långt namn på en fil som fortsätter och fortsätter och fortsätter ända hit.mp4", 1, "320x180", false);
    await drop(one, two, long);
    await expect.poll(() => cards().count()).toBe(3);
    const [a, b] = [card("one.mp4"), card("two.mp4")];
    const [idA, idB] = [await jobId(a), await jobId(b)];
    await recordTexts(`article[data-job-id="${idA}"] .bar-text`, "barA");
    await recordTexts(`article[data-job-id="${idB}"] .bar-text`, "barB");
    await a.locator("button.run").click();
    await b.locator("button.run").click();
    await expect.poll(() => page.locator("article.card.running").count()).toBe(2);
    // A stray event for one item must not move the other.
    await progress(idA, 7, 1000);
    await expect.poll(() => a.locator(".bar-text").textContent()).toMatch(/ \/ (1000|200) frames/);
    await shoot("running");
    await expect.poll(() => page.locator("article.card.done").count(), { timeout: 60000 }).toBe(2);
    const [barA, barB] = [await recorded("barA"), await recorded("barB")];
    expect(barA).toContain("7 / 1000 frames (1%)");
    expect(barB.some((text) => text.includes("/ 1000 frames"))).toBe(false);
    expect(barB[barB.length - 1]).toBe("200 / 200 frames (100%)");
  });

  it("drops the answers of a removed running item", async () => {
    const source = clip("gone.mp4", 8, "640x360", false);
    await drop(source);
    const c = card("gone.mp4");
    await expect.poll(() => outName(c).getAttribute("title")).toBe(path.join(media, "gone_h264_crf20_noaudio.mp4"));
    const id = await jobId(c);
    const answer = page.waitForResponse((response) => response.url().includes("/invoke/run_job"), { timeout: 50000 });
    await c.locator("button.run").click();
    await expect.poll(() => c.locator(".bar").count()).toBe(1);
    const cancel = page.waitForRequest((request) => request.url().includes("/invoke/cancel_job"));
    await c.locator("button.remove").click();
    expect((await cancel).postDataJSON()).toEqual({ job_id: id });
    await progress(id, 3, 9);
    // The job's answer comes once it has ended; the page has handled it by its next frame.
    await (await answer).finished();
    await nextFrame(page);
    // A cancelled job leaves no output; one that reached its end first left it whole.
    const output = path.join(media, "gone_h264_crf20_noaudio.mp4");
    if (existsSync(output)) expect(spawnSync("ffprobe", ["-v", "error", output]).status).toBe(0);
    expect(await page.locator(`article[data-job-id="${id}"]`).count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });

  it("rensa klara removes only the done items", async () => {
    const count = await cards().count();
    const done = await page.locator("article.card.done").count();
    expect(done).toBe(2);
    await page.getByRole("button", { name: "rensa klara" }).click();
    await expect.poll(() => cards().count()).toBe(count - done);
    expect(await page.locator("article.card.done").count()).toBe(0);
    expect(await page.getByRole("button", { name: "rensa klara" }).count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });

  it("notes cards that would write the same file, and gives the idle clips one card's settings", async () => {
    await removeAll();
    const twice = clip("twice.mp4", 1, "160x90", false);
    const other = clip("other.mp4", 1, "160x90", false);
    await drop(twice, twice, other);
    await expect.poll(() => cards().count()).toBe(3);
    await expect.poll(() => page.locator(".row .out-name").allTextContents()).toHaveLength(3);
    const note = (c: Locator) => c.locator(".out-zone .same-output");
    const twins = card("twice.mp4");
    await expect.poll(() => note(twins).allTextContents()).toEqual(["samma utfil som ett annat kort", "samma utfil som ett annat kort"]);
    expect(await note(card("other.mp4")).count()).toBe(0);

    const source = card("other.mp4");
    await source.locator(".chip", { hasText: "MP4" }).click();
    await source.locator(".crf-select").selectOption("22");
    await source.locator(".size-select").selectOption({ index: 1 });
    await expect.poll(() => outName(source).textContent()).toBe("→ other_h264_crf22_50_noaudio.mp4");
    await source.getByRole("button", { name: "Använd på alla" }).click();
    await expect.poll(() => outName(twins).allTextContents()).toEqual([
      "→ twice_h264_crf22_50_noaudio.mp4",
      "→ twice_h264_crf22_50_noaudio.mp4",
    ]);
    expect((await chipTexts(twins.first()))[0]).toBe("MP4 (h264)·CRF22▸");
    await shoot("same-settings");
    expect(pageErrors).toEqual([]);
  });

  it("runs all, two at once, keeps a cancelled queued item from starting, and sums up", async () => {
    await removeAll();
    const names = ["all1", "all2", "all3", "all4", "all5", "all6"].map((name) => name + ".mp4");
    await drop(...names.map((name) => clip(name, 2, "320x180", false)));
    await expect.poll(() => page.locator(".row .out-name").count()).toBe(6);
    const menu = page.locator("header .concurrency");
    expect(await menu.locator(".concurrency-label").textContent()).toBe("Samtidigt:");
    await menu.locator(".cs-trigger").click();
    expect(await menu.locator(".cs-opt-label").allTextContents()).toEqual(["1", "2", "4", "8"]);
    await menu.getByRole("option", { name: "2", exact: true }).click();
    await page.evaluate(() => {
      const w = window as unknown as { mostRunning: number };
      w.mostRunning = 0;
      const count = () => (w.mostRunning = Math.max(w.mostRunning, document.querySelectorAll("article.card.running").length));
      new MutationObserver(count).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class"] });
    });
    const started: string[] = [];
    page.on("request", (request) => {
      if (request.url().includes("/invoke/run_job")) started.push((request.postDataJSON() as { req: { job_id: string } }).req.job_id);
    });
    await page.getByRole("button", { name: "Kör alla" }).click();
    const last = card("all6.mp4");
    // Kör alla looks at what sits at the outputs before it queues anything.
    await expect.poll(() => last.locator("button.run").textContent()).toBe("i kö");
    await last.getByRole("button", { name: "Avbryt" }).click();
    const summary = page.locator("header .batch-summary");
    await expect.poll(() => summary.textContent(), { timeout: 60000 }).toBe("5 av 6 klara · 1 avbruten");
    expect(await page.evaluate(() => (window as unknown as { mostRunning: number }).mostRunning)).toBe(2);
    expect(started).toHaveLength(5);
    expect(started).not.toContain(await jobId(last));
    expect([await last.locator(".message").textContent(), await last.locator("button.run").textContent()]).toEqual(["avbruten", "Kör"]);
    await shoot("run-all");
    expect(pageErrors).toEqual([]);
  });
});
