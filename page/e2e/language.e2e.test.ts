// The same walk through the page in Swedish and in English, on the built page in Chromium with the
// real tools: Swedish reads as it always did, English shows no Swedish word.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type Page, type Response } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import en from "../../lang/en.json";
import sv from "../../lang/sv.json";
import { closeSession, ffmpeg, fixturesDir, openSession, post, shots, startBridge, stopBridge, type Bridge, type Session } from "./support";

type Tree = { [name: string]: string | Tree };

function lookup(tree: Tree, key: string): string | undefined {
  let node: string | Tree | undefined = tree;
  for (const part of key.split(".")) node = typeof node === "object" ? node[part] : undefined;
  return typeof node === "string" ? node : undefined;
}

function templates(tree: Tree, prefix = ""): [string, string][] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === "string" ? [[prefix + name, value] as [string, string]] : templates(value, `${prefix}${name}.`),
  );
}

// Words only Swedish has; English text never holds them as whole words.
const SWEDISH_WORDS = [
  "och", "inte", "fil", "filer", "filen", "mapp", "klar", "klara", "avbryt", "kör", "lägg", "bild", "ljud", "källa",
  "källan", "utfil", "välj", "visa", "dra", "eller", "för", "med", "bort", "hjälp", "stäng", "samtidigt", "rensa",
  "originalet", "upplösning", "kvalitet", "färg", "saknas", "laddar", "fick", "svar", "nytt", "filnamn", "behåll",
];

/** The Swedish-only letters and words in a text. */
function swedishIn(text: string): string[] {
  const letters = text.match(/[åäöÅÄÖ]/g) ?? [];
  const words = (text.match(/\p{L}+/gu) ?? []).filter((word) => SWEDISH_WORDS.includes(word.toLowerCase()));
  return [...new Set([...letters, ...words])];
}

// Pieces of the English page texts that Swedish never shows.
const englishOnly = templates((en as { page: Tree }).page, "page.")
  .filter(([key, text]) => lookup((sv as { page: Tree }).page, key.slice(5)) !== text)
  .flatMap(([, text]) => text.replace(/<[^>]+>/g, "").split(/\{\w+\}/))
  .map((piece) => piece.trim())
  .filter((piece) => piece.length >= 8 && piece.includes(" "))
  // A piece that a Swedish text holds too ("klarvo v" before the version) says nothing about language.
  .filter((piece) => !templates((sv as { page: Tree }).page, "page.").some(([, text]) => text.includes(piece)));

/**
 * Everything a person sees or hears read out: the page's text (as drawn, and as written before any
 * upper-casing style) and its titles and labels.
 */
function shownText(page: Page): Promise<string> {
  return page.evaluate(() => {
    const named = [...document.querySelectorAll("[title], [aria-label], [placeholder], [alt]")].flatMap((el) =>
      ["title", "aria-label", "placeholder", "alt"].map((name) => el.getAttribute(name) ?? ""),
    );
    return [document.body.innerText, document.body.textContent ?? "", ...named].join("\n");
  });
}

interface Preset {
  id: string;
  name: string;
}

interface Walk {
  /** What the page showed at each step, by step. */
  shown: Map<string, string>;
  /** Native words the page shows as they came, because the catalogue has no key for them yet. */
  untranslated: string[];
  htmlLang: string;
}

// Drop a clip, a still, a PNG sequence and a broken file; open every panel; run a job and a failing
// one; open help; and see the setup screen of a klarvo without ffmpeg.
async function walk(session: Session, language: "sv" | "en"): Promise<Walk> {
  const { page, media, bridge } = session;
  const shown = new Map<string, string>();
  const untranslated: string[] = [];
  const note = async (step: string) => {
    shown.set(step, await shownText(page));
    await page.screenshot({ path: path.join(shots, `language-${language}-${step}.png`) });
  };
  const catalogue = (language === "sv" ? sv : en) as { presets: Tree; job: Tree };
  const presets = (await (await post(bridge, "/invoke/list_presets", {})).json()) as { ok: Preset[] };
  for (const preset of presets.ok) {
    if (lookup(catalogue.presets, preset.id) === undefined) untranslated.push(preset.name, preset.name.replace(/^\S+\s*→\s*/, ""));
  }

  await note("empty");
  const clip = path.join(media, "clip.mp4");
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip);
  const still = path.join(media, "still.png");
  copyFileSync(path.join(fixturesDir, "image", "libpng_pngtest.png"), still);
  const frames = path.join(media, "frames");
  mkdirSync(frames);
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.12", path.join(frames, "shot_%04d.png"));
  const broken = path.join(media, "broken.mp4");
  writeFileSync(broken, "this is no video");
  await post(bridge, "/drop", { paths: [clip, still, frames, broken] });
  const card = (label: string) => page.locator("article.card", { has: page.locator(".label", { hasText: label }) });
  for (const label of ["clip.mp4", "still.png", "frames", "broken.mp4"]) {
    await expect.poll(() => card(label).locator(".row .out-name").count(), { timeout: 30000 }).toBe(1);
  }
  await note("dropped");

  const panels: [string, string, number][] = [
    ["clip.mp4", "preset", 0],
    ["clip.mp4", "color", 1],
    ["clip.mp4", "info", 2],
    ["still.png", "preset", 0],
    ["still.png", "icc", 1],
    ["frames", "preset", 0],
  ];
  for (const [label, name, chip] of panels) {
    const chips = card(label).locator(".chip");
    await chips.nth(chip).click();
    await expect.poll(() => chips.nth(chip).getAttribute("aria-expanded")).toBe("true");
    if (name === "info") await card(label).locator(".panel .grid").first().waitFor();
    await note(`${label}-${name}`);
    await chips.nth(chip).click();
  }

  const answer = (response: Response) => response.url().includes("/invoke/run_job");
  const [ran] = await Promise.all([page.waitForResponse(answer, { timeout: 60000 }), card("clip.mp4").locator("button.run").click()]);
  await expect.poll(() => card("clip.mp4").getAttribute("class"), { timeout: 60000 }).toMatch(/\bdone\b/);
  await note("ran");

  const [failed] = await Promise.all([page.waitForResponse(answer, { timeout: 60000 }), card("broken.mp4").locator("button.run").click()]);
  await card("broken.mp4").locator(".message.error").waitFor();
  await card("broken.mp4").locator("button.detail-toggle").click();
  expect(readFileSync(broken, "utf8")).toBe("this is no video");
  await note("failed");
  for (const response of [ran, failed]) {
    const result = ((await response.json()) as { ok: { message: string; text?: { key: string } } }).ok;
    if (!result.text || lookup(catalogue.job, result.text.key.replace(/^job\./, "")) === undefined) untranslated.push(result.message);
  }
  // The tool's own words stay as the tool wrote them.
  untranslated.push(...(await card("broken.mp4").locator(".detail pre").allTextContents()));

  await page.locator("header button.help").click();
  await page.locator('[role="dialog"]').waitFor();
  await note("help");
  await page.locator('[role="dialog"] button.close').click();

  const htmlLang = await page.evaluate(() => document.documentElement.lang);
  const tools = mkdtempSync(path.join(session.home, "tools-"));
  let bare: Bridge | undefined;
  const setup = await session.context.newPage();
  try {
    bare = await startBridge(session.home, { ...process.env, PATH: tools });
    await setup.goto(bare.address.toString());
    await setup.locator("main.setup").waitFor();
    shown.set("setup", await shownText(setup));
    await setup.screenshot({ path: path.join(shots, `language-${language}-setup.png`) });
  } finally {
    await setup.close();
    await stopBridge(bare);
  }
  return { shown, untranslated, htmlLang };
}

const without = (text: string, pieces: string[]) => pieces.filter((p) => p !== "").reduce((rest, piece) => rest.split(piece).join(" "), text);

// Today's Swedish texts at each step, as they always read.
const SWEDISH: Record<string, string[]> = {
  empty: ["dra filer eller mappar hit", "Klara filer hamnar bredvid originalet.", "Lägg till"],
  dropped: ["Konvertera till", "Nytt filnamn", "Kör", "ta bort", "Färg-tags", "Info om källan", "ICC-profil", "dra fler hit"],
  "clip.mp4-preset": ["Preset", "Kvalitet (CRF)", "Upplösning", "Inkludera ljud", "Bevara filmbrus", "Använd på alla"],
  "clip.mp4-color": ["Lämna på behåll källan för att inte röra färg-tagsen.", "Transfer (Gamma)", "behåll källan"],
  "clip.mp4-info": ["Originalfilens metadata", "Upplösning", "Längd", "Filstorlek", "Färg-metadata på källan"],
  "still.png-preset": ["Preset"],
  "still.png-icc": ["Källa", "ICC-åtgärd", "källprofil orörd", "Ta bort"],
  "frames-preset": ["Framerate", "radera PNG vid OK"],
  ran: ["✓ klar", "start", "tog", "Visa i filhanteraren ›", "kör igen"],
  failed: ["Visa detaljer ▾", "Kopiera"],
  help: ["klarvo – hjälp", "Vad är det?", "Så här gör du", "Presets i detalj", "Färg-tags i praktiken", "Stäng"],
  setup: ["klarvo behöver ffmpeg för att fungera", "Det är gratis och säkert.", "Installera ffmpeg", "Öppna Terminal ›"],
};

const ENGLISH: Record<string, string[]> = {
  empty: ["drag files or folders here"],
  dropped: ["Convert to", "New name", "Run"],
  "clip.mp4-info": ["The source file's metadata"],
  ran: ["✓ done", "run again"],
  help: ["klarvo – help", "How to use it"],
  setup: ["klarvo needs ffmpeg to work", "Install ffmpeg"],
};

describe.each([
  ["sv", "sv-SE"],
  ["en", "en-GB"],
] as const)("the page in %s", (language, locale) => {
  const pageErrors: string[] = [];
  let session: Session;
  let seen: Walk;

  beforeAll(async () => {
    session = await openSession(`language-${language}`, pageErrors, locale);
  });

  afterAll(() => closeSession(session));

  it("walks through every screen without a page error, and names its language", async () => {
    seen = await walk(session, language);
    expect(pageErrors).toEqual([]);
    expect(seen.htmlLang).toBe(language);
    expect([...seen.shown.keys()]).toEqual([
      "empty", "dropped", "clip.mp4-preset", "clip.mp4-color", "clip.mp4-info", "still.png-preset", "still.png-icc",
      "frames-preset", "ran", "failed", "help", "setup",
    ]);
  }, 240000);

  it("shows its own texts at every step", () => {
    const expected = language === "sv" ? SWEDISH : ENGLISH;
    const missing = Object.entries(expected).flatMap(([step, texts]) =>
      texts.filter((text) => !(seen.shown.get(step) ?? "").includes(text)).map((text) => `${step}: ${text}`),
    );
    expect(missing).toEqual([]);
  });

  it(language === "sv" ? "shows no English text of the page" : "shows no Swedish word", () => {
    const found = [...seen.shown].flatMap(([step, text]) => {
      const own = without(text, seen.untranslated);
      const strays = language === "sv" ? englishOnly.filter((piece) => own.includes(piece)) : swedishIn(own);
      return strays.map((stray) => `${step}: ${stray}`);
    });
    expect(found).toEqual([]);
  });
});
