// Paths added through the browser's path field that name one output twice, nothing at all, or an
// output name where someone else's file already lies: real files in a temporary folder, the built
// page in Chromium against klarvo-bridge --http.
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { closeSession, ffmpeg, nextFrame, openSession, shots, wcagViolations, type Session } from "./support";

let session: Session;
let page: Page;
const pageErrors: string[] = [];
// Each call the page makes: the command, and its arguments as sent.
const calls: { cmd: string; body: string }[] = [];

beforeAll(async () => {
  session = await openSession("outputs", pageErrors);
  page = session.page;
  page.on("request", (request) => {
    const at = request.url().indexOf("/invoke/");
    if (at >= 0) calls.push({ cmd: request.url().slice(at + 8).split("?")[0], body: request.postData() ?? "" });
  });
});

afterAll(() => closeSession(session));

const cards = () => page.locator("article.card");
const card = (label: string) => page.locator("article.card", { has: page.locator(".label", { hasText: label }) });
const outName = (label: string) => card(label).locator(".row .out-name").textContent();

function photo(name: string): string {
  const file = path.join(session.media, name);
  ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64", "-frames:v", "1", file);
  return file;
}

async function addPaths(...paths: string[]) {
  const field = page.getByRole("textbox", { name: "Lägg till sökväg…" });
  await field.fill(paths.join("\n"));
  await field.press("Enter");
}

async function removeAll() {
  while ((await cards().count()) > 0) await cards().first().locator("button.remove").click();
}

describe("one output file, one job", () => {
  it("lets the first of two cards of one file run, and the other only once its preset names another file", async () => {
    const source = photo("dubbel.jpg");
    await addPaths(source, source);
    await expect.poll(() => cards().count()).toBe(2);
    await expect.poll(() => cards().locator(".row .out-name").allTextContents()).toEqual(["→ dubbel_q95.jpg", "→ dubbel_q95.jpg"]);
    const [first, second] = [cards().nth(0), cards().nth(1)];
    await expect.poll(() => page.locator(".same-output").allTextContents()).toEqual(["samma utfil som ett annat kort", "samma utfil som ett annat kort"]);
    expect(await first.locator("button.run").isEnabled()).toBe(true);
    expect(await second.locator("button.run").isDisabled()).toBe(true);
    expect(await second.locator("button.run").getAttribute("title")).toBe(
      "Samma utfil som dubbel.jpg: bara ett av korten körs. Byt preset eller inställningar för att köra detta.",
    );
    // One card may run, so there is no Kör alla to take both.
    expect(await page.getByRole("button", { name: "Kör alla" }).count()).toBe(0);

    await first.locator("button.run").click();
    await expect.poll(() => first.getAttribute("class"), { timeout: 60000 }).toContain("done");
    expect(existsSync(path.join(session.media, "dubbel_q95.jpg"))).toBe(true);
    // The file is klarvo's own for this source and preset now: the other card's Kör still waits, with no note of a file to replace.
    expect(await second.locator("button.run").isDisabled()).toBe(true);
    expect(await second.locator(".replaces-file").count()).toBe(0);

    await second.locator(".chip", { hasText: "JPEG" }).click();
    await second.locator(".preset-select").selectOption("image_png");
    await expect.poll(() => second.locator(".row .out-name").textContent()).toBe("→ dubbel.png");
    await expect.poll(() => second.locator("button.run").isEnabled()).toBe(true);
    expect(await page.locator(".same-output").count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});

describe("one output file through a link", () => {
  it("lets Kör alla run only the first of two cards whose outputs are one file through a linked folder", async () => {
    await removeAll();
    const folder = path.join(session.media, "riktig");
    mkdirSync(folder);
    symlinkSync(folder, path.join(session.media, "länk"));
    const source = path.join(folder, "länkad.jpg");
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=96x64", "-frames:v", "1", source);
    calls.length = 0;
    await addPaths(source, path.join(session.media, "länk", "länkad.jpg"));
    await expect.poll(() => cards().locator(".row .out-name").allTextContents()).toEqual(["→ länkad_q95.jpg", "→ länkad_q95.jpg"]);
    // Two names of one file: the cards cannot tell, the native side can.
    expect(await cards().locator("button.run:not([disabled])").count()).toBe(2);
    await page.getByRole("button", { name: "Kör alla" }).click();
    await expect.poll(() => page.locator("article.card.done").count(), { timeout: 60000 }).toBe(1);
    const refused = cards().nth(1);
    expect(await refused.getAttribute("class")).toContain("error");
    expect(await refused.locator(".message").textContent()).toBe("samma utfil som länkad.jpg");
    expect(calls.filter((call) => call.cmd === "run_job")).toHaveLength(1);
  });
});

describe("a path that is not there", () => {
  it("becomes a red card saying so, with no Kör and nothing asked of it beyond its analysis", async () => {
    await removeAll();
    const missing = path.join(session.media, "finns-inte.mp4");
    calls.length = 0;
    // A card listed after it: by the time its name is shown, whatever the first card asks has been asked.
    await addPaths(missing, photo("efter.jpg"));
    const c = card("finns-inte.mp4");
    await expect.poll(() => outName("efter.jpg")).toBe("→ efter_q95.jpg");
    expect(await c.count()).toBe(1);
    expect(await c.getAttribute("class")).toContain("gone");
    expect(await c.locator(".unknown-text").textContent()).toBe("finns inte");
    expect(await c.locator("button").evaluateAll((buttons) => buttons.map((b) => b.className.split(" ")[0]))).toEqual(["remove"]);
    expect(await c.locator(".thumb").count()).toBe(0);
    expect(calls.filter((call) => call.body.includes("finns-inte")).map((call) => call.cmd)).toEqual(["analyze_path"]);
    expect(await wcagViolations(page)).toEqual([]);
    await page.screenshot({ path: path.join(shots, "missing-path.png") });
  });

  it("fails the run of a source removed after it arrived, as a failed card, and writes nothing", async () => {
    const source = photo("borta.jpg");
    await addPaths(source);
    await expect.poll(() => outName("borta.jpg")).toBe("→ borta_q95.jpg");
    rmSync(source);
    await card("borta.jpg").locator("button.run").click();
    await expect.poll(() => card("borta.jpg").getAttribute("class")).toContain("error");
    expect(await card("borta.jpg").locator(".message").textContent()).toBe("källan finns inte längre");
    expect(await card("borta.jpg").locator("button.run").textContent()).toBe("Kör");
    expect(existsSync(path.join(session.media, "borta_q95.jpg"))).toBe(false);
  });
});

describe("Kör alla over files that are already there", () => {
  it("asks once, skips the files klarvo did not write, and replaces them only when told", async () => {
    await removeAll();
    calls.length = 0;
    const sources = ["b.jpg", "c.jpg", "d.jpg"].map(photo);
    const foreign = ["b_q95.jpg", "c_q95.jpg"].map((name) => path.join(session.media, name));
    for (const file of foreign) writeFileSync(file, `someone else's ${path.basename(file)}\n`);
    const before = foreign.map((file) => readFileSync(file));
    await addPaths(...sources);
    await expect.poll(() => page.locator(".replaces-file").count()).toBe(2);
    expect(await card("d.jpg").locator(".replaces-file").count()).toBe(0);

    const runAll = page.getByRole("button", { name: "Kör alla" });
    const question = page.getByRole("alertdialog");
    await runAll.click();
    await expect.poll(() => question.locator("h2").textContent()).toBe("2 filer ersätter befintliga filer");
    expect(await question.locator("li").allTextContents()).toEqual(["b_q95.jpg", "c_q95.jpg"]);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Hoppa över dem");
    expect(await wcagViolations(page)).toEqual([]);
    await page.screenshot({ path: path.join(shots, "replace-question.png") });
    await question.getByRole("button", { name: "Hoppa över dem" }).click();
    await expect.poll(() => card("d.jpg").getAttribute("class"), { timeout: 60000 }).toContain("done");
    expect(await question.count()).toBe(0);
    expect(foreign.map((file, i) => readFileSync(file).equals(before[i]))).toEqual([true, true]);
    const runTexts = () => Promise.all(["b.jpg", "c.jpg"].map((label) => card(label).locator("button.run").textContent()));
    expect(await runTexts()).toEqual(["Kör", "Kör"]);

    await runAll.click();
    await question.getByRole("button", { name: "Avbryt" }).click();
    expect(await question.count()).toBe(0);
    await nextFrame(page);
    expect(await runTexts()).toEqual(["Kör", "Kör"]);
    expect(calls.filter((call) => call.cmd === "run_job")).toHaveLength(1);
    expect(foreign.map((file, i) => readFileSync(file).equals(before[i]))).toEqual([true, true]);

    await runAll.click();
    await question.getByRole("button", { name: "Ersätt" }).click();
    await expect.poll(() => page.locator("article.card.done").count(), { timeout: 60000 }).toBe(3);
    expect(foreign.map((file, i) => readFileSync(file).equals(before[i]))).toEqual([false, false]);
    // Now klarvo wrote them, for these sources and this preset: no note, and a card added anew for one takes it as klarvo's own.
    await expect.poll(() => page.locator(".replaces-file").count()).toBe(0);
    await card("b.jpg").locator("button.remove").click();
    const looked = page.waitForResponse((response) => response.url().includes("/invoke/output_states"));
    await addPaths(sources[0]);
    await expect.poll(() => outName("b.jpg")).toBe("→ b_q95.jpg");
    expect(await (await looked).json()).toEqual({ ok: ["own"] });
    await nextFrame(page);
    expect(await card("b.jpg").locator(".replaces-file").count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
