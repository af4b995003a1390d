import { describe, expect, it } from "vitest";
import { batchSummary, concurrencyOptions, defaultConcurrency, runnable } from "./batch";
import { newDropItem, type DropItem, type ItemStatus } from "./items";
import type { ItemKind } from "./types";

const presets = [
  { id: "image_png", out_ext: "png" },
  { id: "image_tiff", out_ext: "tiff" },
];

const item = (kind: ItemKind, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: "/m/a.png", label: "a.png", kind, png_count: null, width: 8, height: 8, has_audio: false }),
  ...fields,
});

describe("what Kör alla takes", () => {
  it.each<[string, DropItem, boolean]>([
    ["an idle clip", item("video"), true],
    ["a failed clip", item("video", { status: "error" }), true],
    ["a sequence", item("png_sequence"), true],
    ...(["queued", "running", "done"] as ItemStatus[]).map((status): [string, DropItem, boolean] => [`a ${status} clip`, item("video", { status }), false]),
    ["an unknown file", item("unknown"), false],
    ["an image with no change", item("image", { preset_id: "image_png" }), false],
    ["an image to another format", item("image", { preset_id: "image_tiff" }), true],
  ])("%s: %s", (_name, candidate, taken) => {
    expect(runnable(candidate, presets)).toBe(taken);
  });
});

describe("jobs at once", () => {
  it.each([
    [0, 1],
    [1, 1],
    [2, 1],
    [3, 1],
    [8, 4],
    [12, 6],
  ])("%s processors run %s", (cpus, n) => expect(defaultConcurrency(cpus)).toBe(n));

  it.each([
    [2, ["1", "2", "4", "8"]],
    [6, ["1", "2", "4", "6", "8"]],
    [16, ["1", "2", "4", "8", "16"]],
  ])("the menu for %s offers %j", (current, values) => {
    expect(concurrencyOptions(current)).toEqual(values.map((v) => ({ v, label: v })));
  });
});

describe("the batch summary", () => {
  it.each<[string[], Record<string, boolean>, string]>([
    [["a", "b", "c", "d", "e"], { a: true, b: true, c: true }, "3 av 5 klara"],
    [["a", "b", "c"], { a: true, b: false }, "1 av 3 klara · 1 fel"],
    [["a", "b"], {}, "0 av 2 klara"],
    [[], {}, ""],
  ])("%j with %j reads %j", (ids, outcomes, text) => {
    expect(batchSummary({ ids, outcomes, running: true })).toBe(text);
  });

  it("is empty without a batch", () => expect(batchSummary(null)).toBe(""));
});
