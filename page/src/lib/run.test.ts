import { describe, expect, it } from "vitest";
import { newDropItem, type DropItem, type ItemPatch, type ItemStatus } from "./items";
import {
  clockText,
  elapsedText,
  fileNameOf,
  percentage,
  predictRequest,
  progressText,
  progressed,
  runButtonText,
  runFinished,
  runRequest,
  runStarted,
} from "./run";
import type { DropAnalysis, JobResult } from "./types";

const video = (): DropAnalysis => ({
  path: "/m/a.mov",
  kind: "video",
  label: "a.mov",
  png_count: null,
  width: 64,
  height: 36,
  has_audio: true,
});

describe("percentage", () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [0, 240, 0],
    [120, 240, 50],
    [1, 200, 1],
    [1, 400, 0],
    [1, 8, 13],
    [300, 240, 100],
  ])("%s of %s is %s%%", (frame, total, pct) => {
    expect(percentage(frame, total)).toBe(pct);
  });

  it.each([
    [0, 240, "0 / 240 frames (0%)"],
    [120, 240, "120 / 240 frames (50%)"],
    [1234, 0, "1234 frames"],
  ])("bar text of %s / %s", (frame, total, text) => {
    expect(progressText(frame, total)).toBe(text);
  });
});

describe("elapsed text", () => {
  it.each<[number | null, number | null, string]>([
    [0, 1540, "1,5 s"],
    [0, 0, "0,0 s"],
    [0, 59900, "59,9 s"],
    [0, 125400, "2 m 5 s"],
    [0, 60000, "1 m 0 s"],
    [0, 150500, "2 m 31 s"],
    [null, 1000, ""],
    [0, null, ""],
  ])("%s → %s reads %s", (start, end, text) => {
    expect(elapsedText(start, end)).toBe(text);
  });
});

describe("clock text", () => {
  it.each([
    [new Date(2026, 0, 2, 9, 5, 7).getTime(), "09:05:07"],
    [new Date(2026, 0, 2, 23, 59, 59, 999).getTime(), "23:59:59"],
    [new Date(2026, 0, 2, 0, 0, 0).getTime(), "00:00:00"],
  ])("%s reads %s", (stamp, text) => {
    expect(clockText(stamp)).toBe(text);
  });
  it("is empty without a time", () => expect(clockText(null)).toBe(""));
});

describe("runs", () => {
  // What the page's one write path does with a patch, on an item held outside the page's list.
  const apply = (item: DropItem, patch: ItemPatch) => Object.assign(item, patch);

  it.each<[ItemStatus, string]>([
    ["idle", "Kör"],
    ["error", "Kör"],
    ["running", "kör…"],
    ["done", "kör igen"],
  ])("button of %s reads %s", (status, text) => expect(runButtonText(status)).toBe(text));

  it("goes running, follows progress and ends done with the full count", () => {
    const item = newDropItem({ ...video(), kind: "png_sequence", png_count: 240 });
    item.message = "old";
    apply(item, runStarted(1000));
    expect(item).toMatchObject({ status: "running", frame: 0, total: 240, message: "", started_at: 1000, finished_at: null });
    apply(item, progressed({ job_id: item.job_id, frame: 120, total: 0 }));
    expect([item.frame, item.total]).toEqual([120, 240]);
    apply(item, runFinished(item, { job_id: item.job_id, ok: true, message: "klar", output_path: "/m/out.mp4" }, 2540));
    expect(item).toMatchObject({ status: "done", frame: 240, message: "klar", result_path: "/m/out.mp4", finished_at: 2540 });
  });

  it("keeps the last output path when a failure names none", () => {
    const item = newDropItem(video());
    item.output_path = "/m/a_h264_crf20.mp4";
    apply(item, runStarted(0));
    apply(item, progressed({ job_id: item.job_id, frame: 10, total: 50 }));
    apply(item, runFinished(item, { job_id: item.job_id, ok: false, message: "ffmpeg avslutade med kod 1", output_path: null }, 5));
    expect(item).toMatchObject({ status: "error", frame: 10, total: 50, output_path: "/m/a_h264_crf20.mp4", result_path: "" });
  });

  it.each<[Partial<JobResult>, string]>([
    [{ ok: false, detail: "moov atom not found" }, "moov atom not found"],
    [{ ok: false, detail: null }, ""],
    [{ ok: false }, ""],
    [{ ok: true, detail: "frame=  150" }, ""],
  ])("a result %o leaves the detail %j, folded", (fields, detail) => {
    const item = newDropItem(video());
    apply(item, { detail: "an earlier run's", detail_open: true });
    apply(item, runStarted(0));
    expect(item).toMatchObject({ detail: "", detail_open: false });
    apply(item, runFinished(item, { job_id: item.job_id, ok: true, message: "m", output_path: null, ...fields }, 1));
    expect(item).toMatchObject({ detail, detail_open: false });
  });

  it.each<[string, Partial<DropItem>, string | null, string]>([
    ["the job's own answer", { output_path: "/m/a_h264_crf20.mp4" }, "/m/dir/a_h264_crf20.mp4", "/m/dir/a_h264_crf20.mp4"],
    ["a video's prediction", { output_path: "/m/a_h264_crf20.mp4" }, null, "/m/a_h264_crf20.mp4"],
    ["an image's name beside its source", { path: "/m/p.png", output_path: "", output_name: "p.tiff" }, null, "/m/p.tiff"],
  ])("a success keeps %s as the written file", (_name, fields, answered, written) => {
    const item = { ...newDropItem(video()), ...fields };
    apply(item, runStarted(0));
    apply(item, runFinished(item, { job_id: item.job_id, ok: true, message: "klar", output_path: answered }, 1));
    expect(item.result_path).toBe(written);
  });

  it.each([
    ["/m/dir/a_h264_crf20.mp4", "a_h264_crf20.mp4"],
    ["plain.mp4", "plain.mp4"],
    ["/m/dir/", "/m/dir/"],
  ])("file name of %s is %s", (p, name) => expect(fileNameOf(p)).toBe(name));
});

describe("requests", () => {
  it("sends a video's options with empty tags as null", () => {
    const item = newDropItem(video(), "j");
    item.color_transfer = "bt709";
    item.color_enabled = true;
    expect(runRequest(item)).toEqual({
      job_id: "j",
      path: "/m/a.mov",
      preset_id: "video_h264_mp4",
      framerate: null,
      delete_originals: false,
      video_options: {
        crf: 20,
        scale_half: false,
        include_audio: true,
        preserve_grain: false,
        color: {
          enabled: true,
          primaries: null,
          transfer: "bt709",
          matrix: null,
          range: null,
          rescale_pixels: false,
          metadata_only: true,
        },
      },
      image_options: null,
    });
  });

  it("sends a sequence's frame rate and an image's options", () => {
    const seq = newDropItem({ ...video(), kind: "png_sequence", png_count: 3 }, "s");
    seq.framerate = "23.976";
    expect(predictRequest(seq)).toEqual({ path: "/m/a.mov", preset_id: "png_mp4_crf20", framerate: "23.976", video_options: null });
    const image = newDropItem({ ...video(), kind: "image", label: "a.png" }, "i");
    expect(runRequest(image).image_options).toEqual({ icc_mode: "", icc_profile: null, intent: "relative", jpeg_quality: 95 });
  });
});

// A card asks for its output name again when its prediction request changes (list_values.svelte.ts).
describe("what makes an output name stale", () => {
  const card = (kind: DropItem["kind"]) =>
    newDropItem({ ...video(), kind, png_count: kind === "png_sequence" ? 3 : null, label: kind === "image" ? "a.png" : "a.mov" }, "a");
  const requestOf = (item: DropItem) => JSON.stringify(predictRequest(item));

  it.each<[DropItem["kind"], string, unknown]>([
    ["video", "preset_id", "video_prores_hq"],
    ["video", "crf", 18],
    ["video", "scale_half", true],
    ["video", "include_audio", false],
    ["video", "preserve_grain", true],
    ["video", "color_enabled", true],
    ["video", "color_primaries", "bt709"],
    ["video", "color_transfer", "bt709"],
    ["video", "color_matrix", "bt709"],
    ["video", "color_range", "pc"],
    ["video", "color_metadata_only", false],
    ["video", "color_rescale", true],
    ["png_sequence", "framerate", "30"],
    ["image", "icc_mode", "strip"],
    ["image", "icc_profile", "/p.icc"],
    ["image", "icc_intent", "perceptual"],
    ["image", "jpeg_quality", 80],
  ])("a change of a %s card's %s does", (kind, field, value) => {
    const item = card(kind);
    const before = requestOf(item);
    (item as unknown as Record<string, unknown>)[field] = value;
    expect(requestOf(item)).not.toBe(before);
  });

  it.each([
    ["status", "running"],
    ["frame", 5],
    ["total", 9],
    ["message", "x"],
    ["output_name", "x.mp4"],
    ["output_path", "/x.mp4"],
    ["result_path", "/x.mp4"],
    ["thumb_path", "/t.jpg"],
    ["open_section", "color"],
  ])("a change of %s does not", (field, value) => {
    for (const kind of ["video", "png_sequence", "image"] as const) {
      const item = card(kind);
      const before = requestOf(item);
      (item as unknown as Record<string, unknown>)[field] = value;
      expect(requestOf(item)).toBe(before);
    }
  });
});
