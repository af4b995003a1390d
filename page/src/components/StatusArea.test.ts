// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(),
  writeText: vi.fn<(text: string) => Promise<void>>(),
}));
vi.mock("../lib/bridge", () => ({ ...bridge, platform: "linux" }));

import StatusArea from "./StatusArea.svelte";
import { newDropItem, type DropItem } from "../lib/items";
import { setLanguage } from "../lib/texts.svelte";

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  bridge.invoke.mockReset().mockResolvedValue(null);
  bridge.writeText.mockReset().mockResolvedValue();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

const DETAIL = "[h264 @ 0x1] width not divisible by 2 (161x121)\nError while opening encoder";

function show(fields: Partial<DropItem>) {
  const onchange = vi.fn();
  const item = {
    ...newDropItem({ path: "/v/a.mov", label: "a.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "j"),
    ...fields,
  };
  component = mount(StatusArea, { target: document.body, props: { item, onchange } });
  flushSync();
  return onchange;
}

const toggle = () => document.querySelector<HTMLButtonElement>("button.detail-toggle");
const detail = () => document.querySelector(".detail pre")?.textContent ?? null;
const checked = () => document.querySelector(".detail button.copy path") !== null;

describe("a failed item's detail", () => {
  it("folds out from its toggle", () => {
    const onchange = show({ status: "error", message: "ffmpeg avslutade med kod 1", detail: DETAIL });
    expect(toggle()?.textContent).toBe("Visa detaljer ▸");
    expect(toggle()?.getAttribute("aria-expanded")).toBe("false");
    expect(detail()).toBeNull();
    toggle()!.click();
    expect(onchange).toHaveBeenCalledWith({ detail_open: true });
  });

  it("shows the text whole and copies it with the check mark for 1500 ms", async () => {
    const onchange = show({ status: "error", message: "ffmpeg avslutade med kod 1", detail: DETAIL, detail_open: true });
    expect(toggle()?.textContent).toBe("Visa detaljer ▾");
    expect(detail()).toBe(DETAIL);
    document.querySelector<HTMLButtonElement>(".detail button.copy")!.click();
    await vi.advanceTimersByTimeAsync(0);
    flushSync();
    expect(bridge.writeText).toHaveBeenCalledWith(DETAIL);
    expect(checked()).toBe(true);
    await vi.advanceTimersByTimeAsync(1500);
    flushSync();
    expect(checked()).toBe(false);
    toggle()!.click();
    expect(onchange).toHaveBeenCalledWith({ detail_open: false });
  });

  it.each<[string, Partial<DropItem>]>([
    ["a failure without detail", { status: "error", message: "avbruten", detail: "" }],
    ["a running item", { status: "running", detail: DETAIL }],
    ["a done item", { status: "done", detail: DETAIL }],
  ])("is not offered for %s", (_name, fields) => {
    show(fields);
    expect(toggle()).toBeNull();
  });
});

describe("a done item's result line", () => {
  it("names the file its job wrote, not the present prediction, and reveals that file", () => {
    const written = "/v/a_h264_crf20.mp4";
    show({ status: "done", result_path: written, output_path: "/v/a_h264_crf18.mp4", output_name: "a_h264_crf18.mp4" });
    const name = document.querySelector(".result .out-name")!;
    expect([name.textContent, name.getAttribute("title")]).toEqual(["a_h264_crf20.mp4", written]);
    const reveal = document.querySelector<HTMLButtonElement>("button.reveal")!;
    expect([reveal.textContent, reveal.title]).toEqual(["Visa i filhanteraren ›", "Visa i filhanteraren"]);
    reveal.click();
    expect(bridge.invoke).toHaveBeenCalledWith("reveal_in_finder", { path: written });
  });
});

describe("StatusArea in the page's language", () => {
  afterEach(() => setLanguage("sv"));

  it.each([
    [{ key: "job.ffmpeg_exit", values: { code: 1 } }, "ffmpeg avslutade med kod 1", "ffmpeg exited with code 1"],
    [{ key: "job.not_in_the_catalogue_yet" }, "ffmpeg avslutade med kod 1", "ffmpeg avslutade med kod 1"],
    [null, "något gick fel", "något gick fel"],
  ])("shows the job message %j in Swedish, then in English once the language turns", (text, swedish, english) => {
    show({ status: "error", detail: DETAIL, message: "ffmpeg avslutade med kod 1", message_text: text, ...(text ? {} : { message: "något gick fel" }) });
    const message = () => document.querySelector(".message")?.textContent;
    expect(message()).toBe(swedish);
    setLanguage("en");
    flushSync();
    expect(message()).toBe(english);
    expect(toggle()?.textContent).toBe("Show details ▸");
  });
});
