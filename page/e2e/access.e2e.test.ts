// klarvo for every user: axe-core's WCAG 2.1 AA rules over the page's states, and a keyboard-only run.
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { closeSession, ffmpeg, fixturesDir, openSession, post, wcagViolations, type Session } from "./support";

let session: Session;
let page: Page;
const pageErrors: string[] = [];

const violations = () => wcagViolations(page);

const card = (label: string) => page.locator("article.card", { has: page.locator(".label", { hasText: label }) });

beforeAll(async () => {
  session = await openSession("access", pageErrors);
  page = session.page;
});

afterAll(() => closeSession(session));

describe("the page for any eyes", () => {
  let files: { video: string; image: string; frames: string; text: string };

  beforeAll(() => {
    const media = session.media;
    files = {
      video: path.join(media, "klipp.mp4"),
      image: path.join(media, "bild.jpg"),
      frames: path.join(media, "ramar"),
      text: path.join(media, "anteckning.txt"),
    };
    copyFileSync(path.join(fixturesDir, "video/androidx_sample.mp4"), files.video);
    copyFileSync(path.join(fixturesDir, "image/libjpeg-turbo_testorig.jpg"), files.image);
    mkdirSync(files.frames);
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x36:rate=5:duration=0.6", path.join(files.frames, "ram_%04d.png"));
    writeFileSync(files.text, "inget att konvertera");
  });

  it("has no violation on the empty page", async () => {
    expect(await page.locator("h1 img[alt=klarvo]").count()).toBe(1);
    expect(await violations()).toEqual([]);
  });

  it("has no violation with a card of every kind, with each panel open, and with help open", async () => {
    await post(session.bridge, "/drop", { paths: Object.values(files) });
    await expect.poll(() => page.locator("article.card .out-name").count()).toBe(3);
    await expect.poll(() => page.locator(".drop-zone").textContent()).toBe("dra fler hit");
    expect(await violations()).toEqual([]);

    const panels: [string, string][] = [
      ["klipp.mp4", "Konvertera till"],
      ["klipp.mp4", "Färg"],
      ["klipp.mp4", "Info"],
      ["bild.jpg", "Konvertera till"],
      ["bild.jpg", "ICC"],
      ["ramar", "Konvertera till"],
    ];
    for (const [label, zone] of panels) {
      const chip = card(label).locator(".zone", { hasText: zone }).locator(".chip");
      await chip.click();
      await expect.poll(() => chip.getAttribute("aria-expanded")).toBe("true");
      expect(await violations(), `${label}: ${zone}`).toEqual([]);
      await chip.click();
    }

    await page.locator("header .concurrency .cs-trigger").click();
    await page.locator("header .cs-menu").waitFor();
    expect(await violations(), "Samtidigt").toEqual([]);
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Hjälp" }).click();
    await page.getByRole("dialog", { name: "klarvo hjälp" }).waitFor();
    expect(await violations(), "help").toEqual([]);
    await page.getByRole("button", { name: "Stäng" }).click();
    expect(pageErrors).toEqual([]);
  });
});

describe("the page from the keyboard alone", () => {
  /** Presses Tab until the test (a function's source) holds for the focused element; the presses it took, or -1. */
  async function focusedIs(test: string): Promise<number> {
    for (let presses = 1; presses <= 80; presses++) {
      await page.keyboard.press("Tab");
      if (await page.evaluate(`(${test})(document.activeElement)`)) return presses;
    }
    return -1;
  }

  it("runs a card with ProRes HQ chosen by keys, removes a card with Delete, and shows where the focus is", async () => {
    const media = session.media;
    const source = path.join(media, "tangent.mp4");
    copyFileSync(path.join(fixturesDir, "video/androidx_sample_video_only.mp4"), source);
    const before = readFileSync(source);
    await post(session.bridge, "/drop", { paths: [source] });
    const c = card("tangent.mp4");
    await expect.poll(() => c.locator(".out-name").count()).toBe(1);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

    const chip = `(el) => el?.matches(".chip") && el.getAttribute("aria-label")?.startsWith("Konvertera till:") && el.getAttribute("aria-label").endsWith("tangent.mp4")`;
    expect(await focusedIs(chip)).toBeGreaterThan(0);
    // Focus shows: the browser draws its ring, which the page does not take away.
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).outlineStyle)).not.toBe("none");
    await page.keyboard.press("Enter");
    await expect.poll(() => c.locator(".preset-select").count()).toBe(1);

    expect(await focusedIs(`(el) => el?.matches(".preset-select")`)).toBeGreaterThan(0);
    for (let i = 0; i < 6 && (await c.locator(".preset-select").inputValue()) !== "video_prores_hq"; i++) {
      await page.keyboard.press("ArrowDown");
    }
    await page.keyboard.press("Enter");
    expect(await c.locator(".preset-select").inputValue()).toBe("video_prores_hq");
    await expect.poll(() => c.locator(".row .out-name").textContent()).toContain("_proresHQ.mov");

    await page.keyboard.press("Shift+Tab");
    const run = `(el) => el?.matches("button.run") && el.closest("article")?.getAttribute("aria-label") === "tangent.mp4"`;
    expect(await focusedIs(run)).toBeGreaterThan(0);
    await page.keyboard.press("Enter");
    await expect.poll(() => c.getAttribute("class"), { timeout: 60000 }).toContain("done");
    expect(existsSync(path.join(media, "tangent_proresHQ.mov"))).toBe(true);
    expect(readFileSync(source).equals(before)).toBe(true);

    await page.keyboard.press("Shift+Tab");
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const count = await page.locator("article.card").count();
    expect(await focusedIs(`(el) => el?.matches("article.card") && el.getAttribute("aria-label") === "tangent.mp4"`)).toBeGreaterThan(0);
    await page.keyboard.press("Delete");
    await expect.poll(() => page.locator("article.card").count()).toBe(count - 1);
    expect(await c.count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.matches("article.card"))).toBe(true);
    expect(pageErrors).toEqual([]);
  });

  it("moves through the Samtidigt menu with the arrows, closes it with Escape, and scrolls help with the keys", async () => {
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const trigger = page.locator("header .concurrency .cs-trigger");
    expect(await trigger.getAttribute("aria-labelledby")).not.toBeNull();
    expect(await focusedIs(`(el) => el?.matches("header .cs-trigger")`)).toBeGreaterThan(0);
    const before = await trigger.locator(".cs-value").textContent();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("role"))).toBe("option");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Escape");
    expect(await page.locator("header .cs-menu").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.matches("header .cs-trigger"))).toBe(true);
    expect(await trigger.locator(".cs-value").textContent()).toBe(before);

    await page.getByRole("button", { name: "Hjälp" }).click();
    const text = page.getByRole("region", { name: "hjälptext" });
    await expect.poll(() => text.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press("PageDown");
    await expect.poll(() => text.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
    await page.getByRole("button", { name: "Stäng" }).click();
  });

  it("runs Kör alla with Ctrl+Enter", async () => {
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    const runnable = await page.locator("article.card button.run:not([disabled])").count();
    expect(runnable).toBeGreaterThanOrEqual(2);
    await page.keyboard.press("Control+Enter");
    const summary = page.locator("header .batch-summary");
    await expect.poll(() => summary.textContent()).toMatch(/ av \d+ klara/);
    await expect.poll(() => summary.textContent(), { timeout: 60000 }).toMatch(/^(\d+) av \1 klara$/);
    expect(pageErrors).toEqual([]);
  });
});

describe("adding files in a browser", () => {
  it("takes typed absolute paths as one drop, keeps what is no absolute path with a note", async () => {
    const typed = path.join(session.media, "skriven.mp4");
    copyFileSync(path.join(fixturesDir, "video/androidx_sample.mp4"), typed);
    const field = page.getByRole("textbox", { name: "Lägg till sökväg…" });
    await field.fill(`${typed}\nrelativ.mov`);
    await field.press("Enter");
    await expect.poll(() => card("skriven.mp4").count()).toBe(1);
    expect(await field.inputValue()).toBe("relativ.mov");
    expect(await page.getByRole("alert").textContent()).toBe("inte en absolut sökväg: relativ.mov");
    expect(await violations()).toEqual([]);
  });

  it("adds files pasted from a file manager's uri-list outside a text field", async () => {
    const pasted = path.join(session.media, "inklistrad fil.jpg");
    copyFileSync(path.join(fixturesDir, "image/libjpeg-turbo_testorig.jpg"), pasted);
    await page.evaluate((uri) => {
      (document.activeElement as HTMLElement | null)?.blur();
      const data = new DataTransfer();
      data.setData("text/uri-list", `# copied\r\n${uri}\r\n`);
      document.body.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
    }, "file://" + pasted.split("/").map(encodeURIComponent).join("/"));
    await expect.poll(() => card("inklistrad fil.jpg").count()).toBe(1);
  });
});
