import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { refreshOutputs } from "./actions";
import { runnable } from "./batch";
import { lookAgainAtNoted } from "./existing_output";
import { outputNotAFile, outputState, replacesOthersFile } from "./output_state";
import { newDropItem, type DropItem } from "./items";
import { runItem } from "./jobs";
import { app, itemById, patchItem } from "./state.svelte";
import type { OutputStateRequest } from "./types";

const photo = (jobId: string, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: "/p/photo.jpg", label: "photo.jpg", kind: "image", png_count: null, width: 8, height: 8, has_audio: false }, jobId),
  preset_id: "image_png",
  ...fields,
});

const presets = [{ id: "image_png", name: "Bild → PNG", kind: { kind: "image" }, args: [], out_ext: "png", out_suffix: "" }];

// What sits at each path, as output_states answers: a folder, someone else's file, or a file klarvo
// wrote from a source with a preset. predict_outputs names a still as the native side does for
// image_png, and run_job writes that path with its record.
type Entry = "folder" | "foreign" | { source: string; preset_id: string };
let files: Map<string, Entry>;

function stateOf({ output, source, preset_id }: OutputStateRequest): string {
  const entry = files.get(output);
  if (entry === undefined) return "none";
  if (entry === "folder") return "not_a_file";
  return entry !== "foreign" && entry.source === source && entry.preset_id === preset_id ? "own" : "foreign";
}
// Answers the page is still waiting for, settled by the test in any order.
let held: Array<() => void>;

beforeEach(() => {
  files = new Map();
  held = [];
  app.items = [];
  app.presets = presets as typeof app.presets;
  bridge.invoke.mockReset().mockImplementation(async (cmd, args) => {
    const { reqs, req } = (args ?? {}) as { reqs?: unknown[]; req?: { path: string; preset_id: string } };
    if (cmd === "output_states") return (reqs as OutputStateRequest[]).map(stateOf);
    if (cmd === "predict_outputs") return (reqs as { path: string }[]).map((r) => r.path.replace(/\.mov$/, "_h264_crf20.mp4").replace(/\.jpg$/, ".png"));
    if (cmd === "run_job") {
      files.set("/p/photo.png", { source: req!.path, preset_id: req!.preset_id });
      return { job_id: "a", ok: true, message: "klart", output_path: "/p/photo.png" };
    }
    return null;
  });
});

// Answers reach the cards a frame's share at a time (a task each, where no frames are drawn).
const settle = async () => {
  await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalled());
  for (let task = 0; task < 10; task += 1) await new Promise((r) => setTimeout(r, 0));
};

const look = (output: string, state: string, preset_id = "image_png") => ({ output_look: { output, preset_id, state } }) as Partial<DropItem>;

describe("what sits at the output name", () => {
  it.each<[string, Partial<DropItem>, string]>([
    ["someone else's file at the output name", look("/p/photo.png", "foreign"), "foreign"],
    ["klarvo's own earlier output", look("/p/photo.png", "own"), "own"],
    ["a folder", look("/p/photo.png", "not_a_file"), "not_a_file"],
    ["nothing looked at yet", {}, "none"],
    ["a file found at an earlier name", look("/p/photo.tiff", "foreign"), "none"],
    ["a file found for another preset", look("/p/photo.png", "own", "image_tiff"), "none"],
    ["no output name", { ...look("/p/photo.png", "foreign"), output_name: "" }, "none"],
  ])("%s: %s", (_label, fields, expected) => {
    const item = photo("a", { output_name: "photo.png", ...fields });
    expect([outputState(item), replacesOthersFile(item), outputNotAFile(item)]).toEqual([expected, expected === "foreign", expected === "not_a_file"]);
  });
});

describe("looking at the output name", () => {
  it("finds someone else's file at the output name, and after the card's own run knows it for klarvo's", async () => {
    files.set("/p/photo.png", "foreign");
    app.items = [photo("a"), photo("b", { path: "/p/other.jpg", label: "other.jpg" })];
    refreshOutputs();
    await settle();
    expect([replacesOthersFile(itemById("a")!), replacesOthersFile(itemById("b")!)]).toEqual([true, false]);
    await runItem("a");
    await settle();
    expect([outputState(itemById("a")!), replacesOthersFile(itemById("a")!)]).toEqual(["own", false]);
  });

  it("takes klarvo's output for this source and preset from an earlier session without a note, and another source's for someone else's", async () => {
    files.set("/p/photo.png", { source: "/p/photo.jpg", preset_id: "image_png" });
    files.set("/p/other.png", { source: "/p/other.heic", preset_id: "image_png" });
    app.items = [photo("e"), photo("f", { path: "/p/other.jpg", label: "other.jpg" })];
    refreshOutputs();
    await settle();
    expect(app.items.map(outputState)).toEqual(["own", "foreign"]);
  });

  it("sees a folder at the output name, and the card may not run until it is gone", async () => {
    files.set("/p/photo.png", "folder");
    app.items = [photo("g")];
    refreshOutputs();
    await settle();
    expect([outputNotAFile(itemById("g")!), replacesOthersFile(itemById("g")!)]).toEqual([true, false]);
    expect(runnable(itemById("g")!, app.presets)).toBe(false);
    // Once the folder is gone, a fresh look after a change of settings lets it run.
    files.delete("/p/photo.png");
    patchItem("g", { icc_mode: "assign", icc_profile: "/icc/p3.icc" });
    refreshOutputs();
    await settle();
    expect(runnable(itemById("g")!, app.presets)).toBe(true);
  });

  it("looks again at the cards with a note, in one call, when klarvo comes back to the front", async () => {
    files.set("/p/h.png", "folder");
    files.set("/p/i.png", "foreign");
    app.items = ["h", "i", "j"].map((name) => photo(name, { path: `/p/${name}.jpg`, label: `${name}.jpg` }));
    refreshOutputs();
    await settle();
    expect(app.items.map(outputState)).toEqual(["not_a_file", "foreign", "none"]);
    files.clear();
    bridge.invoke.mockClear();
    lookAgainAtNoted();
    await settle();
    expect(bridge.invoke.mock.calls.map(([cmd, args]) => [cmd, (args as { reqs: { output: string }[] }).reqs.map((r) => r.output)])).toEqual([
      ["output_states", ["/p/h.png", "/p/i.png"]],
    ]);
    expect(app.items.map(outputState)).toEqual(["none", "none", "none"]);
  });

  it("asks about the names of the cards named together in one call", async () => {
    files.set("/p/b.png", "foreign");
    app.items = ["a", "b", "c", "d"].map((name) => photo(name, { path: `/p/${name}.jpg`, label: `${name}.jpg` }));
    refreshOutputs();
    await vi.waitFor(() => expect(replacesOthersFile(itemById("b")!)).toBe(true));
    const looks = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "output_states");
    const req = (name: string) => ({ output: `/p/${name}.png`, source: `/p/${name}.jpg`, preset_id: "image_png" });
    expect(looks).toEqual([["output_states", { reqs: ["a", "b", "c", "d"].map(req) }]]);
    expect(app.items.map(outputState)).toEqual(["none", "foreign", "none", "none"]);
  });

  it("drops an answer about a name the card no longer has", async () => {
    files.set("/v/clip_h264_crf20.mp4", "foreign");
    bridge.invoke.mockImplementation((cmd) => {
      if (cmd === "predict_outputs") return Promise.resolve(["/v/clip_h264_crf20.mp4"]);
      if (cmd === "output_states") return new Promise((resolve) => held.push(() => resolve(["foreign"])));
      return Promise.resolve(null);
    });
    app.items = [newDropItem({ path: "/v/clip.mov", label: "clip.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "v")];
    refreshOutputs();
    await vi.waitFor(() => expect(held).toHaveLength(1));
    patchItem("v", { output_path: "/v/clip_h264_crf22.mp4", output_name: "clip_h264_crf22.mp4" });
    held[0]();
    await new Promise((r) => setTimeout(r, 0));
    expect(itemById("v")!.output_look).toBe(null);
  });
});
