// Called by many_files.sh. 700 stills, 250 one-second clips and 50 folders of PNG frames dropped at
// once on the page (browser mode, Chromium). Reported beside the floor, the tool runs the cards need
// (the image tool's read and thumbnail of every still, ffprobe's two queries and ffmpeg's thumbnail
// of every clip, ffmpeg's thumbnail of every folder) run bare by `xargs -P 2` in the same run:
// the time until every card is complete (its facts, its output name and its thumbnail's address;
// the thumbnail itself loads when its card comes into view), the page's calls per card, its longest
// main-thread task (garbage collection included) and longest frame gap after the first second, and
// the peak memory of the page and of klarvo-bridge.
import path from "node:path";
import { binDir, closeSession, openSession, post } from "../page/e2e/support";
import { thumbnailPixels } from "../page/src/lib/thumbnail_size";
import { startTaskTrace, stopTaskTrace } from "./main_thread_tasks";
import { completeCard, countComplete, countedParts, floorSeconds, makeDrop, peakRssMb, printRows } from "./many_drop";

const sips = path.join(binDir, "klarvo-sips");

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
      const w = window as unknown as { gap: number; since: number };
      w.gap = 0;
      w.since = performance.now() + 1000;
      const skipped = new Set<EventTarget>();
      (w as unknown as { skipped: Set<EventTarget> }).skipped = skipped;
      document.addEventListener(
        "contentvisibilityautostatechange",
        (e) => ((e as Event & { skipped: boolean }).skipped ? skipped.add(e.target!) : skipped.delete(e.target!)),
        true,
      );
      let last = performance.now();
      const frame = (now: number) => {
        if (now > w.since) w.gap = Math.max(w.gap, now - last);
        last = now;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await startTaskTrace(cdp);
    const start = performance.now();
    await post(session.bridge, "/drop", { paths: drop.paths });
    // Native queries only: a walk over a thousand cards in script would be a long task of its own.
    await page.evaluate(`window.countComplete = ${countComplete.toString()}`);
    await page.waitForFunction(
      ({ n, selector, parts }) => (window as unknown as { countComplete: typeof countComplete }).countComplete(selector, parts).complete === n,
      { n: drop.paths.length, selector: completeCard, parts: countedParts },
      { polling: 500, timeout: 1_200_000 },
    );
    const pageSeconds = (performance.now() - start) / 1000;
    clearInterval(sampler);
    const { gap, skipped } = await page.evaluate(() => {
      const w = window as unknown as { gap: number; skipped: Set<EventTarget> };
      return { gap: w.gap, skipped: w.skipped.size };
    });
    const tasks = await stopTaskTrace(cdp, 1000);
    const lastThumbLoads = await page.locator("article.card").last().evaluate(async (card) => {
      card.scrollIntoView();
      // The card builds its image once near, then the image loads.
      for (let tries = 0; tries < 500; tries += 1) {
        const img = card.querySelector<HTMLImageElement>(".thumb img");
        if (img) {
          await img.decode().catch(() => {});
          return img.naturalWidth > 0;
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return false;
    });
    const bridgeMb = peakRssMb(session.bridge.process.pid!);
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    const floor = floorSeconds(session.home, drop, sips, thumbnailPixels(ratio));
    const rows: Array<[string, string, string]> = [
      ["every card complete", `${pageSeconds.toFixed(1)} s (floor ${floor.toFixed(1)} s, ${(pageSeconds / floor).toFixed(2)}×)`, "≤ 1.2×"],
      ["calls per card", (calls / drop.paths.length).toFixed(2), "≤ 3"],
      ["longest main-thread task after 1 s", `${tasks.reduce((a, b) => Math.max(a, b), 0).toFixed(0)} ms`, "≤ 100 ms"],
      ["main-thread tasks over 50 ms", String(tasks.filter((ms) => ms > 50).length), "0"],
      ["longest frame gap after 1 s", `${gap.toFixed(0)} ms`, "≤ 100 ms"],
      ["page peak JS heap", `${(peakHeap / 2 ** 20).toFixed(0)} MB`, "≤ 500 MB"],
      ["klarvo-bridge peak RSS", `${bridgeMb.toFixed(0)} MB`, "≤ 300 MB"],
      ["cards not laid out at the end", `${skipped} of ${drop.paths.length}`, "all but those near the view"],
      ["refused calls", String(refused.length), "0"],
      ["last thumbnail loads once in view", lastThumbLoads ? "yes" : "no", "yes"],
    ];
    printRows(rows);
  } finally {
    await closeSession(session);
  }
}

await main();
