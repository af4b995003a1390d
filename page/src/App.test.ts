// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(),
  listen: vi.fn(async () => () => {}),
  onDragDrop: vi.fn(async () => () => {}),
  thumbnailUrl: (path: string) => path,
  writeText: vi.fn(),
  inWindow: false,
}));
vi.mock("./lib/bridge", () => ({ ...bridge, platform: "linux" }));

import App from "./App.svelte";
import type { Outcome } from "./lib/batch";
import { newDropItem, type DropItem } from "./lib/items";
import { app } from "./lib/state.svelte";
import { setLanguage } from "./lib/texts.svelte";

const answers: Record<string, unknown> = {
  get_version: "0.7.0",
  check_environment: { brew: null, ffmpeg: "/usr/bin/ffmpeg", ffprobe: "/usr/bin/ffprobe", ready: true },
  list_presets: [],
  list_icc_profiles: [],
  get_system_info: { cpu_count: 8 },
};

// predict_outputs answers one name per request.
const answerFor = (cmd: string, args: unknown) =>
  cmd === "predict_outputs" ? (args as { reqs: unknown[] }).reqs.map(() => "") : (answers[cmd] ?? null);

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  bridge.invoke.mockReset().mockImplementation(async (cmd, args) => answerFor(cmd, args));
  app.items = [];
  app.batch = null;
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

async function show(items: DropItem[]) {
  component = mount(App, { target: document.body });
  await vi.waitFor(() => expect(document.querySelector("main.main")).not.toBeNull());
  app.items = items;
  flushSync();
}

const clip = (jobId: string, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: `/m/${jobId}.mov`, label: `${jobId}.mov`, kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, jobId),
  ...fields,
});

const header = () => document.querySelector("header")!;
const runAllButton = () => [...header().querySelectorAll("button")].find((b) => b.textContent === "Kör alla");

describe("the header's batch controls", () => {
  it.each<[string, DropItem[], boolean]>([
    ["two idle clips", [clip("a"), clip("b")], true],
    ["an idle and a failed clip", [clip("a"), clip("b", { status: "error" })], true],
    ["one clip that can run", [clip("a"), clip("b", { status: "done" })], false],
  ])("offers Kör alla for %s: %s", async (_name, items, offered) => {
    await show(items);
    expect(runAllButton() !== undefined).toBe(offered);
  });

  it("offers 1 / 2 / 4 / 8 at once, starting on half the processors", async () => {
    await show([clip("a"), clip("b")]);
    const menu = header().querySelector(".concurrency")!;
    expect(menu.querySelector(".concurrency-label")?.textContent).toBe("Samtidigt:");
    expect(menu.querySelector(".cs-value")?.textContent).toBe("4");
    menu.querySelector<HTMLButtonElement>(".cs-trigger")!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    flushSync();
    expect([...menu.querySelectorAll(".cs-opt-label")].map((o) => o.textContent)).toEqual(["1", "2", "4", "8"]);
    [...menu.querySelectorAll<HTMLButtonElement>(".cs-opt")][1].click();
    flushSync();
    expect(app.concurrency).toBe(2);
  });

  it.each<[Record<string, Outcome>, string]>([
    [{ a: "done", b: "failed" }, "1 av 3 klara · 1 fel"],
    [{ a: "done", b: "cancelled" }, "1 av 3 klara · 1 avbruten"],
    [{ a: "done", b: "cancelled", c: "failed" }, "1 av 3 klara · 1 avbruten · 1 fel"],
  ])("sums up the batch %j as %j", async (outcomes, text) => {
    await show([clip("a", { status: "done" }), clip("b", { status: "error" }), clip("c", { status: "running" })]);
    app.batch = { ids: ["a", "b", "c"], outcomes, running: true };
    flushSync();
    expect(header().querySelector(".batch-summary")?.textContent).toBe(text);
  });
});

describe("App in the page's language", () => {
  afterEach(() => setLanguage("sv"));

  it("turns to English at once and keeps its cards as they are", async () => {
    await show([clip("a", { status: "done" }), clip("b"), clip("c")]);
    const texts = () => [
      runAllButton()?.textContent ?? header().querySelector("button.run-all")?.textContent,
      header().querySelector("button.help")?.getAttribute("aria-label"),
      [...document.querySelectorAll("article.card button.run")].map((b) => b.textContent),
      document.querySelectorAll("article.card").length,
    ];
    expect(texts()).toEqual(["Kör alla", "Hjälp", ["kör igen", "Kör", "Kör"], 3]);
    setLanguage("en");
    flushSync();
    expect(texts()).toEqual(["Run all", "Help", ["run again", "Run", "Run"], 3]);
    expect(document.documentElement.lang).toBe("en");
  });
});

describe("the list of cards", () => {
  it("shows every card in the list's order as cards arrive at the end and in the middle and leave, asking each name once", async () => {
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === "predict_outputs") return (args as { reqs: Array<{ path: string }> }).reqs.map((req) => `${req.path}.mp4`);
      if (cmd === "output_states") return (args as { reqs: unknown[] }).reqs.map(() => "none");
      return answerFor(cmd, args);
    });
    await show(Array.from({ length: 120 }, (_, i) => clip(`c${i}`)));
    const shown = () => [...document.querySelectorAll("article.card")].map((card) => card.getAttribute("data-job-id"));
    const listed = () => app.items.map((item) => item.job_id);
    expect(shown()).toEqual(listed());
    app.items.push(clip("end"));
    flushSync();
    expect(shown()).toEqual(listed());
    app.items.splice(49, 0, clip("middle")); // every card after it moves one place, some across runs
    flushSync();
    expect(shown()).toEqual(listed());
    app.items = app.items.filter((item) => item.job_id !== "c10");
    flushSync();
    expect(shown()).toEqual(listed());
    expect(shown()).toHaveLength(121);

    const namesAsked = () =>
      bridge.invoke.mock.calls.filter(([cmd]) => cmd === "predict_outputs").reduce((n, [, args]) => n + (args as { reqs: unknown[] }).reqs.length, 0);
    await vi.waitFor(() => expect(namesAsked()).toBe(122));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(namesAsked()).toBe(122); // a card that moved to another run is not asked again
    await vi.waitFor(() => expect(document.querySelectorAll("article.card .out-name")).toHaveLength(121));
  });
});
