// What the end-to-end tests share: where the built programs and the real fixtures are, ffmpeg,
// klarvo-bridge in browser mode and Debian's Chromium.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));

export const binDir = process.env.KLARVO_BIN_DIR ?? path.resolve(here, "../../build/bin");
export const bridgeProgram = path.join(binDir, "klarvo-bridge");
export const shots = path.resolve(binDir, "../test-artifacts/page");
// The shared fixtures lie beside the checkout, wherever it was cloned.
export const fixturesDir = path.resolve(here, "../../../shared/fixtures");

export function ffmpeg(...args: string[]) {
  const run = spawnSync("ffmpeg", ["-v", "error", "-y", ...args], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`ffmpeg failed: ${run.stderr}`);
}

/** klarvo-bridge --http, with the address (token included) it printed. */
export interface Bridge {
  process: ChildProcess;
  address: URL;
  port: number;
  token: string;
}

/** Starts klarvo-bridge in browser mode with `home` as its home and cache, on a free port. */
export async function startBridge(home: string, env: NodeJS.ProcessEnv = process.env): Promise<Bridge> {
  const child = spawn(bridgeProgram, ["--http", "0"], {
    env: { ...env, XDG_CACHE_HOME: path.join(home, "cache"), HOME: home },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const line = await new Promise<string>((resolve, reject) => {
    createInterface({ input: child.stdout! }).once("line", resolve);
    child.once("exit", (code) => reject(new Error(`klarvo-bridge exited with ${code}`)));
  });
  const address = new URL(line);
  return { process: child, address, port: Number(address.port), token: address.searchParams.get("token")! };
}

export async function stopBridge(bridge: Bridge | undefined) {
  if (!bridge || bridge.process.exitCode !== null) return;
  const exited = new Promise((resolve) => bridge.process.once("exit", resolve));
  bridge.process.kill("SIGTERM");
  await exited;
}

/** A POST with the bridge's token, as the page itself sends. */
export function post(bridge: Bridge, pathname: string, body: unknown) {
  return fetch(`http://127.0.0.1:${bridge.port}${pathname}`, {
    method: "POST",
    headers: { "X-Klarvo-Token": bridge.token, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

/**
 * Waits until the page's event stream is open. The page subscribes to drops right after, without
 * another round trip, so a drop posted from then on reaches it; one posted earlier is lost.
 */
export async function pageListening(bridge: Bridge, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const sent = await post(bridge, "/emit", { event: "klarvo:test-ping", payload: null });
    if (((await sent.json()) as { delivered: number }).delivered > 0) return;
    if (Date.now() > deadline) throw new Error("the page never opened its event stream");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Resolves once the page has drawn a frame: whatever it was handling before shows by then. */
export function nextFrame(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
}

/**
 * Debian's Chromium, headless, with its profile under `home`; uncaught page errors go to `pageErrors`.
 * The browser speaks Swedish unless `locale` says otherwise, whatever the machine is set to.
 */
export async function launchChromium(
  home: string,
  pageErrors: string[],
  viewport: { width: number; height: number } | null = { width: 920, height: 600 },
  locale = "sv-SE",
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await chromium.launchPersistentContext(path.join(home, "chromium-profile"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    locale,
    ...(viewport ? { viewport } : {}),
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  return { context, page };
}

/** klarvo in Chromium: a fresh home with a media folder, klarvo-bridge, and the page loaded in a browser. */
export interface Session {
  home: string;
  media: string;
  bridge: Bridge;
  context: BrowserContext;
  page: Page;
}

export async function openSession(name: string, pageErrors: string[], locale = "sv-SE"): Promise<Session> {
  const home = mkdtempSync(path.join(tmpdir(), `klarvo-${name}-`));
  const media = path.join(home, "media");
  mkdirSync(media);
  mkdirSync(shots, { recursive: true });
  const bridge = await startBridge(home);
  const { context, page } = await launchChromium(home, pageErrors, undefined, locale);
  await page.goto(bridge.address.toString());
  const empty = locale.startsWith("sv") ? "dra filer eller mappar hit" : "drag files or folders here";
  await page.locator(".drop-zone", { hasText: empty }).waitFor();
  await pageListening(bridge);
  return { home, media, bridge, context, page };
}

export async function closeSession(session: Session | undefined) {
  if (!session) return;
  await session.context.close();
  await stopBridge(session.bridge);
  rmSync(session.home, { recursive: true, force: true });
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const wcagAA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

/** Every violation of the WCAG 2.1 A and AA rules on the page as it stands: rule and elements. */
export async function wcagViolations(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  return page.evaluate(async (tags) => {
    const axe = (window as unknown as { axe: { run(c: Document, o: object): Promise<{ violations: { id: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const result = await axe.run(document, { runOnly: { type: "tag", values: tags } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(" | ")}`);
  }, wcagAA);
}
