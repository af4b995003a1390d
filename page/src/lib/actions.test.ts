import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { applyToAll, dropPaths, onProgress, refreshOutputs, removeItem } from "./actions";
import { newDropItem } from "./items";
import { runItem } from "./jobs";
import { startBrightnessAnalysis, type LumaFields } from "./source_info";
import { app, itemById, patchItem } from "./state.svelte";
import type { DropAnalysis, JobResult } from "./types";

// A promise the test settles when it chooses, to interleave answers as a slow tool would.
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const clip = (jobId: string) =>
  newDropItem(
    { path: "/v/clip.mp4", label: "clip.mp4", kind: "video", png_count: null, width: 64, height: 36, has_audio: false },
    jobId,
  );

const luma: LumaFields = { y_min: 1, y_avg: 127, y_max: 254, range_guess: "full" };

function measureBrightness(jobId: string) {
  const answer = deferred<LumaFields | null>();
  startBrightnessAnalysis(
    itemById(jobId)!.path,
    () => answer.promise,
    (patch) => patchItem(jobId, patch),
  );
  return answer;
}

beforeEach(() => {
  vi.useFakeTimers();
  bridge.invoke.mockReset();
  app.items = [clip("job-1")];
});

afterEach(() => vi.useRealTimers());

describe("brightness measurement beside other work", () => {
  it("leaves a running job's progress and result on the item", async () => {
    const job = deferred<JobResult>();
    bridge.invoke.mockImplementation((cmd) => (cmd === "run_job" ? job.promise : Promise.resolve("")));
    const run = runItem("job-1");
    const answer = measureBrightness("job-1");
    await vi.advanceTimersByTimeAsync(60);
    onProgress({ job_id: "job-1", frame: 40, total: 100 });
    answer.resolve(luma);
    await vi.advanceTimersByTimeAsync(0);
    expect(itemById("job-1")).toMatchObject({ status: "running", frame: 40, total: 100, luma, luma_loading: false });

    job.resolve({ job_id: "job-1", ok: true, message: "klar", output_path: "/v/clip_out.mp4" });
    await run;
    expect(itemById("job-1")).toMatchObject({ status: "done", frame: 100, message: "klar", luma });
  });

  it("drops the answer for an item removed meanwhile", async () => {
    const answer = measureBrightness("job-1");
    removeItem("job-1");
    app.items.push(clip("job-2"));
    await vi.advanceTimersByTimeAsync(60);
    answer.resolve(luma);
    await vi.advanceTimersByTimeAsync(0);
    expect(app.items.map((item) => item.job_id)).toEqual(["job-2"]);
    expect(itemById("job-2")).toMatchObject({ luma: null, luma_loading: false });
  });
});

describe("a done item after later changes", () => {
  const photo = () =>
    newDropItem({ path: "/p/photo.png", label: "photo.png", kind: "image", png_count: null, width: 8, height: 8, has_audio: null }, "img");

  it("keeps the file its job wrote while refreshes move the prediction", async () => {
    app.presets = [
      { id: "image_tiff", name: "Bild → TIFF", kind: { kind: "image" }, args: [], out_ext: "tiff", out_suffix: "" },
      { id: "image_jpeg", name: "Bild → JPEG", kind: { kind: "image" }, args: [], out_ext: "jpg", out_suffix: "" },
    ];
    // The native side names the output for the settings of each request.
    const names: Record<string, string> = { image_tiff: "/p/photo.tiff", image_jpeg: "/p/photo_q95.jpg" };
    const written: JobResult = { job_id: "img", ok: true, message: "klar", output_path: "/p/photo.tiff" };
    bridge.invoke.mockImplementation(async (cmd, args) =>
      cmd === "predict_outputs" ? (args as { reqs: { preset_id: string }[] }).reqs.map((req) => names[req.preset_id]) : written,
    );
    app.items = [photo()];
    patchItem("img", { preset_id: "image_tiff" });
    // Names reach the card a frame's share at a time.
    refreshOutputs();
    await vi.advanceTimersByTimeAsync(100);
    await runItem("img");
    patchItem("img", { preset_id: "image_jpeg" });
    refreshOutputs();
    await vi.advanceTimersByTimeAsync(100);
    expect(itemById("img")).toMatchObject({ status: "done", output_name: "photo_q95.jpg", result_path: "/p/photo.tiff" });
  });
});

describe("Använd på alla", () => {
  it("gives the idle clips the source's settings, with the colour rules holding after", () => {
    app.items = [clip("job-1"), clip("job-2"), { ...clip("job-3"), status: "done" }];
    patchItem("job-1", { crf: 18, color_transfer: "bt709", color_metadata_only: false, color_rescale: true });
    applyToAll("job-1");
    expect(itemById("job-2")).toMatchObject({ crf: 18, color_transfer: "bt709", color_enabled: true, color_metadata_only: false, color_rescale: true });
    expect(itemById("job-3")).toMatchObject({ crf: 20, color_enabled: false });
  });
});

describe("a drop of many files", () => {
  const analysis = (path: string): DropAnalysis => ({
    path,
    label: path.split("/").pop()!,
    kind: path.endsWith(".png") ? "image" : "video",
    png_count: null,
    width: 8,
    height: 8,
    has_audio: false,
  });

  it("lists each card as its analysis answers, in the order of the drop, counting down the rest", async () => {
    const paths = Array.from({ length: 12 }, (_, i) => `/d/f${i}.mov`);
    const analyses = new Map(paths.map((path) => [path, deferred<DropAnalysis>()]));
    bridge.invoke.mockImplementation((cmd, args) => {
      const path = (args as { path: string }).path;
      return cmd === "analyze_path" ? analyses.get(path)!.promise : Promise.resolve(null);
    });
    app.items = [];
    app.analysing = 0;
    dropPaths(paths);
    const counts: number[] = [];
    const answered = new Set<string>();
    // Each answer is for the analysis asked last, so cards finish in an order of their own.
    while (answered.size < paths.length) {
      await vi.advanceTimersByTimeAsync(0);
      const asked = bridge.invoke.mock.calls.filter(([cmd]) => cmd === "analyze_path").map(([, args]) => (args as { path: string }).path);
      const path = asked.filter((p) => !answered.has(p)).pop()!;
      answered.add(path);
      analyses.get(path)!.resolve(analysis(path));
      await vi.advanceTimersByTimeAsync(0);
      counts.push(app.analysing);
      const listed = app.items.map((item) => item.path);
      expect(listed).toEqual(paths.filter((p) => listed.includes(p)));
    }
    expect([...answered]).not.toEqual(paths);
    expect(counts).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
    expect(app.items).toHaveLength(12);
  });

  it("asks for each thumbnail at the size the card shows it on this screen", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === "analyze_path") return analysis((args as { path: string }).path);
      return cmd === "get_image_info" ? { width: 8 } : "/cache/t.jpg";
    });
    app.items = [];
    dropPaths(["/d/photo.png", "/d/clip.mov"]);
    await vi.waitFor(() => expect(app.items.map((item) => item.thumb_path)).toEqual(["/cache/t.jpg", "/cache/t.jpg"]));
    vi.unstubAllGlobals();
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === "get_thumbnail").map(([, args]) => args)).toEqual([
      { path: "/d/photo.png", size: 80 },
      { path: "/d/clip.mov", size: 80 },
    ]);
  });

  it.each<[string, string, string[]]>([
    ["a thumbnail", "get_thumbnail", ["miniatyr"]],
    ["an image's facts", "get_image_info", ["bildfakta"]],
    ["the analysis", "analyze_path", ["analys"]],
  ])("shows on the card that %s got no answer after its retry", async (_label, refused, expected) => {
    bridge.invoke.mockImplementation(async (cmd, args) => {
      if (cmd === refused) throw "net::ERR_INSUFFICIENT_RESOURCES";
      if (cmd === "analyze_path") return analysis((args as { path: string }).path);
      return cmd === "get_image_info" ? { width: 8 } : "/cache/t.jpg";
    });
    app.items = [];
    dropPaths(["/d/photo.png"]);
    await vi.waitFor(() => expect(app.items[0]?.unanswered).toEqual(expected));
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === refused)).toHaveLength(2);
    expect(app.items[0]).toMatchObject({ path: "/d/photo.png", label: "photo.png" });
  });
});

describe("a path that is not there when it arrives", () => {
  it.each(["missing", "unreadable"] as const)("becomes a %s card and asks for nothing more", async (kind) => {
    bridge.invoke.mockImplementation(async (cmd, args) => {
      const path = (args as { path: string }).path;
      if (cmd === "analyze_path") return { path, label: path.split("/").pop()!, kind, png_count: null, width: null, height: null, has_audio: null };
      return cmd === "get_image_info" ? { width: 8 } : "/cache/t.jpg";
    });
    app.items = [];
    dropPaths(["/d/nothere.png", "/d/nothere.mov"]);
    await vi.waitFor(() => expect(app.items.map((item) => item.kind)).toEqual([kind, kind]));
    refreshOutputs();
    await vi.advanceTimersByTimeAsync(100);
    expect(bridge.invoke.mock.calls.map(([cmd]) => cmd)).toEqual(["analyze_path", "analyze_path"]);
    expect(app.items[0]).toMatchObject({ path: "/d/nothere.png", label: "nothere.png", preset_id: "", output_name: "" });
  });
});
