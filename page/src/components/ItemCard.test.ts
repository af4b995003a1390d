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

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  bridge.invoke.mockReset().mockResolvedValue(null);
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

function show(fields: Partial<DropItem>, sharedOutput = false) {
  const item = {
    ...newDropItem({ path: "/v/a.mov", label: "a.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "j"),
    output_path: "/v/a_h264_crf20_noaudio.mp4",
    output_name: "a_h264_crf20_noaudio.mp4",
    ...fields,
  };
  component = mount(ItemCard, { target: document.body, props: { item, sharedOutput } });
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

describe("a file already at the output name", () => {
  const replaces = () => document.querySelector<HTMLElement>(".out-zone .replaces-file");
  const output = "/v/a_h264_crf20_noaudio.mp4";

  it.each<[string, Partial<DropItem>, boolean]>([
    ["someone else's file", { existing_output: output }, true],
    ["the card's own earlier output", { existing_output: output, written_outputs: [output] }, false],
    ["nothing there", {}, false],
  ])("%s: amber note %s", (_label, fields, shown) => {
    show(fields);
    expect(replaces()?.textContent ?? null).toBe(shown ? "ersätter befintlig fil" : null);
    if (shown) expect(replaces()!.title).toBe(output);
  });

  it("does not keep the card from running", () => {
    show({ existing_output: output });
    expect(document.querySelector<HTMLButtonElement>("button.run")!.disabled).toBe(false);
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
});
