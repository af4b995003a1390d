// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(),
  thumbnailUrl: (path: string) => path,
  writeText: vi.fn<(text: string) => Promise<void>>(),
}));
vi.mock("../lib/bridge", () => ({ ...bridge, platform: "linux" }));

import ItemCard from "./ItemCard.svelte";
import { newDropItem, type DropItem } from "../lib/items";
import { app } from "../lib/state.svelte";
import type { OutputState } from "../lib/types";

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  bridge.invoke.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

function show(fields: Partial<DropItem>, sharedOutput = false, heldBackBy: string | null = null) {
  const item = {
    ...newDropItem({ path: "/v/a.mov", label: "a.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "j"),
    output_path: "/v/a_h264_crf20_noaudio.mp4",
    output_name: "a_h264_crf20_noaudio.mp4",
    ...fields,
  };
  component = mount(ItemCard, { target: document.body, props: { item, sharedOutput, heldBackBy } });
  flushSync();
}

const note = () => document.querySelector(".out-zone .same-output")?.textContent ?? null;

describe("ItemCard", () => {
  it.each([
    [true, "samma utfil som ett annat kort"],
    [false, null],
  ])("with a shared output %s notes %j beside the new name", (shared, text) => {
    show({}, shared);
    expect(document.querySelector(".out-zone .zone-label")?.textContent).toBe("Nytt filnamn");
    expect(note()).toBe(text);
  });
});

describe("what sits at the output name", () => {
  const output = "/v/a_h264_crf20_noaudio.mp4";
  const look = (state: OutputState): Partial<DropItem> => ({ output_look: { output, preset_id: "video_h264_mp4", state } });
  const run = () => document.querySelector<HTMLButtonElement>("button.run")!;
  const notes = () =>
    [...document.querySelectorAll<HTMLElement>(".out-zone .replaces-file, .out-zone .not-a-file")].map((n) => [n.className.split(" ")[0], n.textContent, n.title]);

  it.each<[string, Partial<DropItem>, string[][], boolean, string]>([
    ["someone else's file", look("foreign"), [["replaces-file", "ersätter befintlig fil", output]], false, ""],
    ["klarvo's own earlier output", look("own"), [], false, ""],
    ["a folder", look("not_a_file"), [["not-a-file", "en mapp har utfilens namn", output]], true, "Något som inte är en fil har utfilens namn: flytta det eller välj en annan preset"],
    ["nothing there", look("none"), [], false, ""],
  ])("%s: its notes, and whether Kör is disabled and why", (_label, fields, shown, disabled, reason) => {
    show(fields);
    expect(notes()).toEqual(shown);
    expect([run().disabled, run().title]).toEqual([disabled, reason]);
  });
});

describe("a card whose output another card keeps", () => {
  it("shows the shared output and keeps Kör disabled, naming the card that runs", () => {
    show({}, true, "a.mov");
    const run = document.querySelector<HTMLButtonElement>("button.run")!;
    expect(note()).toBe("samma utfil som ett annat kort");
    expect([run.disabled, run.title]).toEqual([true, "Samma utfil som a.mov: bara ett av korten körs. Byt preset eller inställningar för att köra detta."]);
  });

  it("keeps Kör on the card that keeps the file", () => {
    show({}, true, null);
    expect(document.querySelector<HTMLButtonElement>("button.run")!.disabled).toBe(false);
  });
});

describe("a path that was not there when it arrived", () => {
  it.each([
    ["missing", "finns inte"],
    ["unreadable", "kan inte läsas"],
  ] as const)("%s: a red card saying %j, with nothing to run", (kind, text) => {
    show({ kind, preset_id: "", output_path: "", output_name: "" });
    const card = document.querySelector("article")!;
    expect(card.classList.contains("gone")).toBe(true);
    expect(card.querySelector(".unknown-text")?.textContent).toBe(text);
    expect(card.querySelector(".badge")?.getAttribute("aria-label")).toBe(text);
    expect([...card.querySelectorAll("button")].map((b) => b.classList.contains("remove"))).toEqual([true]);
    expect(card.querySelector(".thumb")).toBe(null);
  });
});

describe("a card's job buttons", () => {
  const run = () => document.querySelector<HTMLButtonElement>("button.run")!;
  const cancel = () => document.querySelector<HTMLButtonElement>("button.cancel");

  it.each([
    ["idle", "Kör", false, false],
    ["queued", "i kö", true, true],
    ["running", "kör…", true, true],
    ["error", "Kör", false, false],
    ["done", "kör igen", false, false],
  ] as const)("%s: run button %j, disabled %s, Avbryt %s", (status, text, disabled, offered) => {
    show({ status });
    expect([run().textContent, run().disabled, cancel() !== null]).toEqual([text, disabled, offered]);
  });

  it("cancels a running job with Avbryt", () => {
    show({ status: "running" });
    expect(cancel()!.title).toBe("Avbryt jobbet");
    expect(cancel()!.textContent).toBe("Avbryt");
    cancel()!.click();
    expect(bridge.invoke).toHaveBeenCalledWith("cancel_job", { job_id: "j" });
  });

  it.each<[Partial<DropItem>, string[]]>([
    [{}, ["Konvertera till: MP4 (h264)·CRF20, a.mov", "Färg: Oförändrad, a.mov", "Info, a.mov", "Kör a.mov", "ta bort a.mov"]],
    [{ status: "running" }, ["Konvertera till: MP4 (h264)·CRF20, a.mov", "Färg: Oförändrad, a.mov", "Info, a.mov", "kör… a.mov", "Avbryt a.mov", "ta bort a.mov"]],
  ])("names the file in every button of a card %j", (fields, names) => {
    app.presets = [{ id: "video_h264_mp4", name: "Video → MP4 (h264)", kind: { kind: "video" } } as never];
    show({ preset_id: "video_h264_mp4", ...fields });
    const named = [...document.querySelectorAll("button")].map((b) => b.getAttribute("aria-label") ?? b.textContent);
    expect(named.filter((n) => n?.includes("a.mov"))).toEqual(names);
    app.presets = [];
  });

  it("closes its open section with Escape, giving the chip the focus, and goes with Delete or Backspace on itself", () => {
    const key = (target: Element, k: string) => {
      target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
      flushSync();
    };
    for (const removal of ["Delete", "Backspace"]) {
      app.items = [{ ...newDropItem({ path: "/v/a.mov", label: "a.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "j"), open_section: "color" }];
      component = mount(ItemCard, { target: document.body, props: { item: app.items[0] } });
      flushSync();
      const card = document.querySelector("article")!;
      const chip = () => document.querySelector<HTMLElement>('.chip[title="Färg-tags"]')!;
      expect(chip().getAttribute("aria-expanded")).toBe("true");
      key(document.querySelector(".color-panel .cs-trigger")!, "Escape");
      expect(app.items[0].open_section).toBe("");
      expect(document.activeElement).toBe(chip());
      key(chip(), removal);
      expect(app.items).toHaveLength(1);
      key(card, removal);
      expect(app.items).toHaveLength(0);
      unmount(component);
      component = undefined;
    }
  });
});
