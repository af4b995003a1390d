// The image, PNG-sequence, help and setup panels on the built page in Chromium, with the real tools.
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  binDir,
  closeSession,
  ffmpeg,
  fixturesDir,
  nextFrame,
  openSession,
  post as postTo,
  shots,
  startBridge,
  stopBridge,
  type Bridge,
  type Session,
} from "./support";

const fixtures = path.join(fixturesDir, "image");

let home: string;
let media: string;
let bridge: Bridge;
let context: BrowserContext;
let page: Page;
const pageErrors: string[] = [];

const post = (pathname: string, body: unknown) => postTo(bridge, pathname, body);
const drop = (...paths: string[]) => post("/drop", { paths });
const card = (label: string) => page.locator("article.card", { has: page.locator(".label", { hasText: label }) });

async function shoot(name: string) {
  await page.screenshot({ path: path.join(shots, `panels-${name}.png`) });
}

function fixtureCopy(name: string, as: string): string {
  const target = path.join(media, as);
  copyFileSync(path.join(fixtures, name), target);
  return target;
}

// The card of a freshly dropped file, once its output name is known.
async function dropped(file: string) {
  await drop(file);
  const c = card(path.basename(file));
  await expect.poll(() => c.locator(".row .out-name").count()).toBe(1);
  return c;
}

async function runToDone(c: ReturnType<typeof card>) {
  await c.locator("button.run").click();
  await expect.poll(() => c.getAttribute("class"), { timeout: 30000 }).toMatch(/\bdone\b/);
}

function sipsProfile(file: string): string {
  const run = spawnSync(path.join(binDir, "klarvo-sips"), ["-g", "all", file], { encoding: "utf8" });
  return run.stdout;
}

let session: Session;

beforeAll(async () => {
  session = await openSession("panels", pageErrors);
  ({ home, media, bridge, context, page } = session);
});

afterAll(() => closeSession(session));

describe("image and sequence panels", () => {
  it("converts a PNG to JPEG at the chosen quality", async () => {
    const c = await dropped(fixtureCopy("pillow_icc_profile.png", "icon.png"));
    await c.locator(".chip", { hasText: "PNG" }).click();
    await c.locator(".preset-select").selectOption({ label: "Bild → JPEG" });
    await c.locator(".chip", { hasText: "ICC" }).click();
    const slider = c.locator(".quality input[type=range]");
    await slider.fill("80");
    await expect.poll(() => c.locator(".quality .value").textContent()).toBe("80");
    await expect.poll(() => c.locator(".row .out-name").textContent()).toBe("→ icon_q80.jpg");
    await shoot("jpeg-quality");
    await runToDone(c);
    expect(existsSync(path.join(media, "icon_q80.jpg"))).toBe(true);
    await shoot("jpeg-done");
  });

  it("converts a PNG to the Display P3 profile", async () => {
    const c = await dropped(fixtureCopy("pillow_icc_profile.png", "wide.png"));
    await c.locator(".chip", { hasText: "ICC" }).click();
    await c.getByRole("radio", { name: /Convert/ }).check();
    await c.locator("select.profiles").selectOption({ label: "Display P3" });
    await expect.poll(() => c.locator(".row .out-name").textContent()).toBe("→ wide_DisplayP3.png");
    await shoot("icc-convert");
    await runToDone(c);
    const output = path.join(media, "wide_DisplayP3.png");
    expect(existsSync(output)).toBe(true);
    expect(sipsProfile(output)).toMatch(/profile: Display P3\b/);
  });

  it("strips the profile of a JPEG", async () => {
    const c = await dropped(fixtureCopy("pillow_flower2.jpg", "flower.jpg"));
    await c.locator(".chip", { hasText: "ICC" }).click();
    await c.getByRole("radio", { name: /Ta bort/ }).check();
    await expect.poll(() => c.locator(".row .out-name").textContent()).toBe("→ flower_stripped_q95.jpg");
    await runToDone(c);
    expect(existsSync(path.join(media, "flower_stripped_q95.jpg"))).toBe(true);
    await shoot("icc-stripped");
  });

  it("notes a file of someone else's at the output name, writes it when run, and then notes it no more", async () => {
    const theirs = path.join(media, "holiday.png");
    writeFileSync(theirs, "a picture the user made");
    const c = await dropped(fixtureCopy("pillow_flower2.jpg", "holiday.jpg"));
    const note = c.locator(".out-zone .replaces-file");
    expect(await note.count()).toBe(0);
    await c.locator(".chip").first().click();
    await c.locator(".preset-select").selectOption({ label: "Bild → PNG" });
    await expect.poll(() => c.locator(".row .out-name").textContent()).toBe("→ holiday.png");
    await expect.poll(() => note.textContent()).toBe("ersätter befintlig fil");
    expect(await note.getAttribute("title")).toBe(theirs);
    await shoot("replaces-file");
    await runToDone(c);
    expect(readFileSync(theirs).subarray(1, 4).toString()).toBe("PNG");
    await expect.poll(() => note.count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });

  it("encodes a PNG sequence and then deletes its frames", async () => {
    const frames = path.join(media, "seq");
    mkdirSync(frames);
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "5", path.join(frames, "f_%04d.png"));
    await drop(frames);
    const c = card("seq");
    await expect.poll(() => c.locator(".row .out-name").textContent()).toMatch(/\.mp4$/);
    const output = (await c.locator(".row .out-name").getAttribute("title"))!;
    await c.locator(".chip").first().click();
    await c.getByRole("checkbox", { name: "radera PNG vid OK" }).check();
    await shoot("sequence");
    await runToDone(c);
    expect(existsSync(output)).toBe(true);
    const left = existsSync(frames) ? readdirSync(frames).filter((f) => f.endsWith(".png")) : [];
    expect(left).toEqual([]);
    expect(pageErrors).toEqual([]);
  });
});

describe("source info panel", () => {
  // An untagged clip whose luma spans almost 0-255, so the measurement guesses "full".
  async function untaggedFullRangeClip(name: string): Promise<ReturnType<typeof card>> {
    const clip = path.join(media, name);
    ffmpeg("-f", "lavfi", "-i", "nullsrc=size=256x16:rate=25,format=yuv420p,geq=lum='X':cb=128:cr=128",
      "-frames:v", "10", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip);
    const c = await dropped(clip);
    await c.getByRole("button", { name: "Info" }).click();
    await c.locator(".panel .grid").first().waitFor();
    return c;
  }

  const recommendedCard = (c: ReturnType<typeof card>) =>
    c.locator("button.card", { has: page.locator(".recommended") }).locator("strong").textContent();

  it("measures the brightness of a clip without range tag and moves the recommendation", async () => {
    const c = await untaggedFullRangeClip("ramp.mp4");
    const range = c.locator("dt", { hasText: "Range" }).locator("xpath=following-sibling::dd[1]");
    await expect.poll(() => range.textContent()).toContain("(saknas)");
    expect(await recommendedCard(c)).toBe("Standard web/HD (Rec.709 SDR, limited 16-235)");
    await range.getByRole("button", { name: "Analysera ljushet" }).click();
    const badge = range.locator(".range-badge");
    await expect.poll(() => badge.textContent(), { timeout: 20000 }).toBe("Range: full (0-255)");
    expect(await badge.getAttribute("class")).toMatch(/\bfull\b/);
    expect(await range.locator(".luma").textContent()).toMatch(/^ljushet min \d+ · medel \d+ · max \d+$/);
    expect(await range.getByRole("button", { name: "Analysera ljushet" }).count()).toBe(0);
    expect(await recommendedCard(c)).toBe("Standard web/HD (Rec.709 SDR, full 0-255)");
    await shoot("info-measured");
  });

  it("tags an untagged clip as HLG from its card", async () => {
    const c = await untaggedFullRangeClip("untagged.mp4");
    await c.locator("button.card", { hasText: "HDR-material (HLG)" }).click();
    await expect.poll(() => c.locator(".chip", { hasText: "HLG" }).count()).toBe(1);
    await c.locator(".chip", { hasText: "HLG" }).click();
    await shoot("info-hlg");
    expect(pageErrors).toEqual([]);
  });
});

describe("help overlay", () => {
  const overlay = () => page.getByRole("dialog", { name: "klarvo hjälp" });

  async function staysOpenUntilClosed() {
    await overlay().waitFor();
    await page.evaluate(() => {
      (window as unknown as { keyReleased: Promise<void> }).keyReleased = new Promise((resolve) =>
        addEventListener("keyup", () => resolve(), { once: true, capture: true }),
      );
    });
    await page.mouse.click(5, 5);
    await page.keyboard.press("Escape");
    // Once the page has seen the key go up and drawn a frame, it has answered the click and the key.
    await page.evaluate(() => (window as unknown as { keyReleased: Promise<void> }).keyReleased);
    await nextFrame(page);
    expect(await overlay().count()).toBe(1);
    await page.getByRole("button", { name: "Stäng" }).click();
    await expect.poll(() => overlay().count()).toBe(0);
  }

  it("opens from ? and closes only with ×", async () => {
    await page.getByRole("button", { name: "Hjälp" }).click();
    await shoot("help");
    await staysOpenUntilClosed();
  });

  it("opens from the help event", async () => {
    expect((await post("/emit", { event: "klarvo:show-help", payload: null })).ok).toBe(true);
    await staysOpenUntilClosed();
  });
});

describe("setup screen", () => {
  let hidden: Bridge | undefined;
  let setupPage: Page;

  afterAll(async () => {
    await setupPage?.close();
    await stopBridge(hidden);
  });

  it("shows while ffmpeg is missing and gives way to the main area once it appears", async () => {
    const tools = mkdtempSync(path.join(home, "tools-"));
    hidden = await startBridge(home, { ...process.env, PATH: tools });
    setupPage = await context.newPage();
    await setupPage.goto(hidden.address.toString());
    await setupPage.locator("main.setup").waitFor();
    expect(await setupPage.locator("main.main").count()).toBe(0);
    expect(await setupPage.locator("main.setup h1").textContent()).toBe("klarvo behöver ffmpeg för att fungera");
    expect(await setupPage.locator("main.setup .lead").textContent()).toBe("Det är gratis och säkert.");
    await setupPage.screenshot({ path: path.join(shots, "panels-setup.png") });
    symlinkSync("/usr/bin/ffmpeg", path.join(tools, "ffmpeg"));
    symlinkSync("/usr/bin/ffprobe", path.join(tools, "ffprobe"));
    await setupPage.locator("main.main").waitFor({ timeout: 20000 });
    expect(await setupPage.locator("main.setup").count()).toBe(0);
    await setupPage.screenshot({ path: path.join(shots, "panels-setup-ready.png") });
  });
});
