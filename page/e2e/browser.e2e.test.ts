// Browser mode end to end: the built page, served by klarvo-bridge --http, in Debian's own Chromium.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer, request } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  bridgeProgram,
  launchChromium,
  pageListening,
  post as postTo,
  startBridge,
  stopBridge,
  type Bridge,
} from "./support";

// A 2 × 1 PNG.
const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwHwyBDAYAQbQH+VaaO8QAAAAASUVORK5CYII=",
  "base64",
);

let home: string;
let thumbnails: string;
let bridge: Bridge;
let address: string;
let port: number;
let token: string;
let context: BrowserContext;
let page: Page;
const pageErrors: string[] = [];

// Runs `body` in the page as an async function with `b`, the page's own bridge module, and `arg`.
function inPage<T>(body: string, arg: unknown = null): Promise<T> {
  return page.evaluate(`(async (arg) => {
    const b = await import(document.querySelector('link[href*="/assets/bridge-"]').href);
    const until = async (test) => {
      for (let i = 0; i < 200; i++) { const v = await test(); if (v) return v; await new Promise(r => setTimeout(r, 50)); }
      return false;
    };
    ${body}
  })(${JSON.stringify(arg)})`) as Promise<T>;
}

const post = (pathname: string, body: unknown) => postTo(bridge, pathname, body);

// A raw request, so that the Host header can be anything.
function status(pathname: string, headers: Record<string, string>): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path: pathname, method: "POST", headers }, (res) => {
      res.resume();
      resolve(res.statusCode ?? 0);
    });
    req.on("error", reject);
    req.end("{}");
  });
}

// The answers klarvo-bridge gives the same calls in its JSON Lines mode.
function jsonLinesAnswers(calls: [string, unknown][]): unknown[] {
  const input = calls.map(([cmd, args], id) => JSON.stringify({ id, cmd, args })).join("\n") + "\n";
  const run = spawnSync(bridgeProgram, [], { input, encoding: "utf8" });
  const lines = run.stdout.trim().split("\n").map((line) => JSON.parse(line) as { id: number });
  return calls.map((_, id) => {
    const { id: _id, ...answer } = lines.find((line) => line.id === id)!;
    return answer;
  });
}

beforeAll(async () => {
  home = mkdtempSync(path.join(tmpdir(), "klarvo-e2e-"));
  thumbnails = path.join(home, "cache/klarvo/thumbnails");
  mkdirSync(thumbnails, { recursive: true });
  writeFileSync(path.join(thumbnails, "0123456789abcdef.png"), png);
  writeFileSync(path.join(home, "outside.png"), png);
  symlinkSync(path.join(home, "outside.png"), path.join(thumbnails, "leads-out.png"));

  bridge = await startBridge(home);
  address = bridge.address.toString();
  ({ port, token } = bridge);

  ({ context, page } = await launchChromium(home, pageErrors, null));
  page.on("console", (message) => {
    if (message.type() === "error") pageErrors.push(message.text());
  });
  await page.goto(address);
  await pageListening(bridge);
});

afterAll(async () => {
  await context?.close();
  await stopBridge(bridge);
  rmSync(home, { recursive: true, force: true });
});

describe("klarvo in a browser", () => {
  it("prints the address with a fresh token of at least 128 bits", () => {
    expect(address).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
  });

  it("shows the page with the version its get_version call brought back", async () => {
    await expect.poll(() => page.locator(".version").textContent()).toBe("v0.7.0");
    expect(await page.locator(".shell").getAttribute("data-platform")).toBe("linux");
    expect(await page.locator("img.wordmark").evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
    expect(pageErrors).toEqual([]);
  });

  it("answers calls exactly as the JSON Lines protocol does", async () => {
    const calls: [string, unknown][] = [
      ["get_version", {}],
      ["list_presets", {}],
      ["analyze_path", { x: 1 }],
      ["reveal_in_finder", { path: 5 }],
      ["no_such_command", {}],
    ];
    const answers = await inPage(
      `const out = [];
       for (const [cmd, args] of arg) {
         try { out.push({ ok: await b.invoke(cmd, args) }); } catch (e) { out.push({ err: e }); }
       }
       return out;`,
      calls,
    );
    expect(answers).toEqual(jsonLinesAnswers(calls));
  });

  it("delivers application events to every listener", async () => {
    await inPage(`window.helpEvents = []; await b.listen("klarvo:show-help", (p) => window.helpEvents.push(p));`);
    const sent = await post("/emit", { event: "klarvo:show-help", payload: null });
    expect(((await sent.json()) as { delivered: number }).delivered).toBeGreaterThanOrEqual(1);
    expect(await inPage(`return await until(() => window.helpEvents.length === 1 && window.helpEvents);`)).toEqual([
      null,
    ]);
    // The page's own listener opened its help overlay.
    await expect.poll(() => page.getByRole("dialog", { name: "klarvo hjälp" }).count()).toBe(1);
  });

  it("delivers POST /drop as one drop notification with its paths", async () => {
    await inPage(`window.drops = []; await b.onDragDrop((e) => window.drops.push(e));`);
    const paths = ["/tmp/a clip.mov", "/tmp/frames", "/tmp/å.png"];
    await post("/drop", { paths });
    expect(await inPage(`return await until(() => window.drops.length === 1 && window.drops);`)).toEqual([
      { type: "drop", paths, position: { x: 0, y: 0 } },
    ]);
  });

  it("shows thumbnails from the cache and no other file", async () => {
    const widths = await inPage<number[]>(
      `const load = (src) => new Promise((r) => { const i = new Image(); i.onload = () => r(i.naturalWidth); i.onerror = () => r(-1); i.src = src; });
       const out = [];
       for (const p of arg) out.push(await load(b.thumbnailUrl(p)));
       return out;`,
      [
        path.join(thumbnails, "0123456789abcdef.png"),
        path.join(home, "outside.png"),
        path.join(thumbnails, "../../../outside.png"),
        path.join(thumbnails, "leads-out.png"),
      ],
    );
    expect(widths).toEqual([2, -1, -1, -1]);
  });

  it("refuses requests without the token or for another host", async () => {
    const good = { "X-Klarvo-Token": token, "Content-Type": "application/json", Host: `127.0.0.1:${port}` };
    expect(await status("/invoke/get_version", good)).toBe(200);
    expect(await status("/invoke/get_version", { ...good, "X-Klarvo-Token": "" })).toBe(403);
    expect(await status("/invoke/get_version", { ...good, Host: `attacker.example:${port}` })).toBe(403);
    expect(await status("/drop", { ...good, "X-Klarvo-Token": token.slice(1) })).toBe(403);
  });

  it("gives another server on 127.0.0.1 nothing of the token", async () => {
    const seen: string[] = [];
    const other = createServer((req, res) => {
      seen.push(JSON.stringify(req.headers) + req.url);
      res.end("other");
    });
    await new Promise<void>((resolve) => other.listen(0, "127.0.0.1", resolve));
    const otherPort = (other.address() as { port: number }).port;
    const visitor = await context.newPage();
    await visitor.goto(`http://127.0.0.1:${otherPort}/`);
    await visitor.close();
    other.close();
    expect(seen.length).toBeGreaterThan(0);
    for (const request of seen) expect(request).not.toContain(token);
  });

  it("runs only its own scripts", async () => {
    // An inline script runs as it is added, or the page's policy refuses it with a violation event.
    const outcome = await inPage(`const refused = new Promise((r) =>
        document.addEventListener("securitypolicyviolation", (e) => r(e.effectiveDirective), { once: true }));
      const s = document.createElement("script");
      s.textContent = "window.inlineRan = true";
      document.head.append(s);
      if (window.inlineRan === true) return { ran: true };
      return { ran: window.inlineRan === true, refusedBy: await refused };`);
    expect(outcome).toEqual({ ran: false, refusedBy: expect.stringMatching(/^script-src/) });
  });
});
