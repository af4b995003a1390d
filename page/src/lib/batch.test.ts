import { describe, expect, it } from "vitest";
import { batchSummary, concurrencyOptions, defaultConcurrency, runnable, type Outcome } from "./batch";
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
  it.each<[string[], Record<string, Outcome>, string]>([
    [["a", "b", "c", "d", "e"], { a: "done", b: "done", c: "done" }, "3 av 5 klara"],
    [["a", "b", "c"], { a: "done", b: "failed" }, "1 av 3 klara · 1 fel"],
    [["a", "b", "c", "d", "e"], { a: "done", b: "done", c: "done", d: "done", e: "cancelled" }, "4 av 5 klara · 1 avbruten"],
    [["a", "b", "c", "d"], { a: "cancelled", b: "cancelled", c: "done" }, "1 av 4 klara · 2 avbrutna"],
    [["a", "b", "c", "d"], { a: "cancelled", b: "failed", c: "failed", d: "done" }, "1 av 4 klara · 1 avbruten · 2 fel"],
    [["a", "b"], {}, "0 av 2 klara"],
    [[], {}, ""],
  ])("%j with %j reads %j", (ids, outcomes, text) => {
    expect(batchSummary({ ids, outcomes, running: true })).toBe(text);
  });

  it("is empty without a batch", () => expect(batchSummary(null)).toBe(""));
});
