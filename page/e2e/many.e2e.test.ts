// A drop of two hundred files on the built page in Chromium: every card gets its facts, its
// thumbnail and its output name, and the browser refuses none of the page's calls. Thumbnails load
// as their cards come into view, and every one does once it is scrolled to.
import { mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { closeSession, ffmpeg, openSession, post, type Session } from "./support";

let session: Session;
let page: Page;
const pageErrors: string[] = [];
// Every request that failed or was answered with an error, and every error the console showed.
const refused: string[] = [];
// The page's calls by command, and how many output names its predict_outputs calls asked for.
const calls = new Map<string, number>();
let namesAsked = 0;

const stills = 170;
const jpegs = 20;
const clips = 8;
const frameFolders = 2;

// The files of the drop, made with a handful of ffmpeg runs: numbered stills of a moving test
// picture, a few one-second clips and folders of PNG frames.
function makeDrop(media: string): string[] {
  const picture = (count: number) => ["-f", "lavfi", "-i", `testsrc2=size=96x64:rate=25:duration=${count / 25}`];
  ffmpeg(...picture(stills), "-frames:v", String(stills), path.join(media, "still_%03d.png"));
  ffmpeg(...picture(jpegs), "-frames:v", String(jpegs), path.join(media, "photo_%03d.jpg"));
  const paths = readdirSync(media).map((name) => path.join(media, name));
  for (let i = 0; i < clips; i += 1) {
    const clip = path.join(media, `clip_${i}.mp4`);
    ffmpeg(...picture(25), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip);
    paths.push(clip);
  }
  for (let i = 0; i < frameFolders; i += 1) {
    const folder = path.join(media, `frames_${i}`);
    mkdirSync(folder);
    ffmpeg(...picture(12), "-frames:v", "12", path.join(folder, "frame_%04d.png"));
    paths.push(folder);
  }
  return paths;
}

beforeAll(async () => {
  session = await openSession("many", pageErrors);
  page = session.page;
  page.on("request", (request) => {
    const command = /\/invoke\/([a-z_]+)/.exec(request.url())?.[1];
    if (command === undefined) return;
    calls.set(command, (calls.get(command) ?? 0) + 1);
    if (command === "predict_outputs") namesAsked += (request.postDataJSON() as { reqs: unknown[] }).reqs.length;
  });
  page.on("requestfailed", (request) => refused.push(`${request.url()}: ${request.failure()?.errorText}`));
  page.on("response", (response) => {
    if (response.status() >= 400) refused.push(`${response.url()}: HTTP ${response.status()}`);
  });
  page.on("console", (message) => {
    if (message.type() === "error") refused.push(message.text());
  });
}, 120000);

afterAll(() => closeSession(session));

// What each card shows once it is complete, or what it lacks.
const cardStates = () =>
  page.locator("article.card").evaluateAll((cards) =>
    cards.map((card) => {
      // A card far from the view holds its thumbnail's address until it comes near.
      const thumb = card.querySelector<HTMLImageElement>(".thumb img")?.src ?? card.querySelector<HTMLElement>(".thumb")?.dataset.thumb ?? "";
      return {
        label: card.querySelector(".label")?.textContent ?? "",
        facts: /\d+×\d+|\d+ frames/.test(card.querySelector(".facts")?.textContent ?? ""),
        thumbnail: thumb !== "",
        output: (card.querySelector(".out-name")?.textContent ?? "").trim().startsWith("→ "),
        unanswered: card.querySelector(".unanswered")?.textContent ?? "",
      };
    }),
  );

// Scrolls each card into view in turn; answers the labels of those whose thumbnail did not load there.
const thumbnailsNotShownInView = () =>
  page.locator("article.card").evaluateAll(async (cards) => {
    const missing: string[] = [];
    for (const card of cards) {
      card.scrollIntoView({ block: "center" });
      // The card builds its image once near, then the image loads.
      const shown = () => {
        const thumb = card.querySelector<HTMLImageElement>(".thumb img");
        return thumb !== null && thumb.complete && thumb.naturalWidth > 0;
      };
      for (let tries = 0; !shown() && tries < 500; tries += 1) await new Promise((resolve) => setTimeout(resolve, 20));
      if (!shown()) missing.push(card.querySelector(".label")?.textContent ?? "");
    }
    return missing;
  });

it("gives every card of a 200-file drop its facts, thumbnail and output name, in the order of the drop", async () => {
  const paths = makeDrop(session.media);
  expect(paths).toHaveLength(200);
  await post(session.bridge, "/drop", { paths });
  await expect
    .poll(cardStates, { timeout: 180000, interval: 500 })
    .toEqual(paths.map((p) => ({ label: path.basename(p), facts: true, thumbnail: true, output: true, unanswered: "" })));
  await expect.poll(() => page.locator(".drop-zone .zone-text").allTextContents()).not.toContainEqual(expect.stringContaining("analyserar"));
  // The last card is far below the view: its thumbnail waits until it is scrolled to.
  expect(await page.locator("article.card").last().locator(".thumb img").count()).toBe(0);
  expect(await thumbnailsNotShownInView()).toEqual([]);
  expect(refused).toEqual([]);
  // Each card's name was asked for once, in a few calls for the whole drop.
  expect(namesAsked).toBe(paths.length);
  expect(calls.get("predict_outputs")).toBeLessThan(paths.length / 4);
  expect(calls.get("output_states")).toBeLessThan(paths.length / 4);
  expect(calls.get("outputs_exist")).toBeUndefined();
  expect(calls.get("output_exists")).toBeUndefined();
  expect(calls.get("analyze_path")).toBe(paths.length);
  expect(pageErrors).toEqual([]);
}, 240000);
