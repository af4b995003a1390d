import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { refreshOutputs } from "./actions";
import { replacesOthersFile } from "./existing_output";
import { newDropItem, type DropItem } from "./items";
import { runItem } from "./jobs";
import { app, itemById, patchItem } from "./state.svelte";

const photo = (jobId: string, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: "/p/photo.jpg", label: "photo.jpg", kind: "image", png_count: null, width: 8, height: 8, has_audio: false }, jobId),
  preset_id: "image_png",
  ...fields,
});

const presets = [{ id: "image_png", name: "Bild → PNG", kind: { kind: "image" }, args: [], out_ext: "png", out_suffix: "" }];

// Files that exist, as outputs_exist answers; predict_outputs names a still as the native side does
// for image_png, and run_job writes that path.
let files: Set<string>;
// Answers the page is still waiting for, settled by the test in any order.
let held: Array<() => void>;

beforeEach(() => {
  files = new Set();
  held = [];
  app.items = [];
  app.presets = presets as typeof app.presets;
  bridge.invoke.mockReset().mockImplementation(async (cmd, args) => {
    const { paths, reqs } = (args ?? {}) as { paths?: string[]; reqs?: { path: string }[] };
    if (cmd === "outputs_exist") return paths!.map((path) => files.has(path));
    if (cmd === "predict_outputs") return reqs!.map((req) => req.path.replace(/\.mov$/, "_h264_crf20.mp4").replace(/\.jpg$/, ".png"));
    if (cmd === "run_job") {
      files.add("/p/photo.png");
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

describe("replacesOthersFile", () => {
  it.each<[string, Partial<DropItem>, boolean]>([
    ["a file found at the output name", { existing_output: "/p/photo.png" }, true],
    ["nothing found", { existing_output: "" }, false],
    ["a file found at an earlier name", { existing_output: "/p/photo.tiff" }, false],
    ["the card's own earlier output", { existing_output: "/p/photo.png", written_outputs: ["/p/photo.png"] }, false],
    ["another file the card wrote", { existing_output: "/p/photo.png", written_outputs: ["/p/photo.tiff"] }, true],
    ["no output name", { existing_output: "/p/photo.png", output_name: "" }, false],
  ])("%s: %s", (_label, fields, expected) => {
    expect(replacesOthersFile(photo("a", { output_name: "photo.png", ...fields }))).toBe(expected);
  });
});

describe("looking for an existing output", () => {
  it("finds someone else's file at the output name, and after the card's own run no longer notes it", async () => {
    files.add("/p/photo.png");
    app.items = [photo("a"), photo("b", { path: "/p/other.jpg", label: "other.jpg" })];
    refreshOutputs();
    await settle();
    expect([replacesOthersFile(itemById("a")!), replacesOthersFile(itemById("b")!)]).toEqual([true, false]);
    await runItem("a");
    await settle();
    expect(itemById("a")!.written_outputs).toEqual(["/p/photo.png"]);
    expect(replacesOthersFile(itemById("a")!)).toBe(false);
  });

  it("tells a twin card that the other card's run now fills its output name", async () => {
    app.items = [photo("a"), photo("b")];
    refreshOutputs();
    await settle();
    expect(replacesOthersFile(itemById("b")!)).toBe(false);
    await runItem("a");
    await settle();
    expect([replacesOthersFile(itemById("a")!), replacesOthersFile(itemById("b")!)]).toEqual([false, true]);
  });

  it("asks about the names of the cards named together in one call", async () => {
    files.add("/p/b.png");
    app.items = ["a", "b", "c", "d"].map((name) => photo(name, { path: `/p/${name}.jpg`, label: `${name}.jpg` }));
    refreshOutputs();
    await vi.waitFor(() => expect(replacesOthersFile(itemById("b")!)).toBe(true));
    const looks = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "outputs_exist");
    expect(looks).toEqual([["outputs_exist", { paths: ["/p/a.png", "/p/b.png", "/p/c.png", "/p/d.png"] }]]);
    expect(app.items.map((item) => item.existing_output)).toEqual(["", "/p/b.png", "", ""]);
  });

  it("drops an answer about a name the card no longer has", async () => {
    files.add("/v/clip_h264_crf20.mp4");
    bridge.invoke.mockImplementation((cmd) => {
      if (cmd === "predict_outputs") return Promise.resolve(["/v/clip_h264_crf20.mp4"]);
      if (cmd === "outputs_exist") return new Promise((resolve) => held.push(() => resolve([true])));
      return Promise.resolve(null);
    });
    app.items = [newDropItem({ path: "/v/clip.mov", label: "clip.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "v")];
    refreshOutputs();
    await vi.waitFor(() => expect(held).toHaveLength(1));
    patchItem("v", { output_path: "/v/clip_h264_crf22.mp4", output_name: "clip_h264_crf22.mp4" });
    held[0]();
    await new Promise((r) => setTimeout(r, 0));
    expect(itemById("v")!.existing_output).toBe("");
  });
});
