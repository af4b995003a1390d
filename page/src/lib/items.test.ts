import { describe, expect, it } from "vitest";
import { defaultPresetId, needsVideoInfo, newDropItem, toggledSection, uuidV4 } from "./items";
import type { DropAnalysis, ItemKind } from "./types";

const analysis = (over: Partial<DropAnalysis>): DropAnalysis => ({
  path: "/m/clip.mov",
  kind: "video",
  label: "clip.mov",
  png_count: null,
  width: 1920,
  height: 1080,
  has_audio: true,
  ...over,
});

describe("default preset", () => {
  it.each<[ItemKind, string[], string]>([
    ["video", ["clip.mov"], "video_h264_mp4"],
    ["png_sequence", ["frames"], "png_mp4_crf20"],
    ["image", ["photo.JPG", "photo.jpeg"], "image_jpeg"],
    ["image", ["scan.tif", "scan.TIFF"], "image_tiff"],
    ["image", ["a.b.heif", "x.heic"], "image_heic"],
    ["image", ["shot.png", "frame.webp", "noextension", "png"], "image_png"],
    ["unknown", ["notes.txt"], ""],
  ])("%s %o starts on %s", (kind, labels, id) => {
    expect(labels.map((label) => defaultPresetId(kind, label))).toEqual(labels.map(() => id));
  });
});

describe("a new item", () => {
  it("takes the analysis and the documented initial values", () => {
    const item = newDropItem(analysis({}), "id-1");
    expect(item).toMatchObject({
      job_id: "id-1",
      path: "/m/clip.mov",
      label: "clip.mov",
      kind: "video",
      width: 1920,
      height: 1080,
      png_count: null,
      has_audio: true,
      include_audio: true,
      preset_id: "video_h264_mp4",
      framerate: "25",
      crf: 20,
      color_metadata_only: true,
      color_rescale: false,
      color_enabled: false,
      icc_intent: "relative",
      jpeg_quality: 95,
      status: "idle",
      frame: 0,
      total: 0,
      open_section: "",
      info: null,
      started_at: null,
      finished_at: null,
    });
  });

  it.each<[boolean | null, boolean, boolean]>([
    [false, false, false],
    [true, true, true],
    [null, false, true],
  ])("has_audio %s gives has_audio %s and include_audio %s", (hasAudio, stored, include) => {
    const item = newDropItem(analysis({ has_audio: hasAudio }));
    expect([item.has_audio, item.include_audio]).toEqual([stored, include]);
  });

  it("counts a sequence's frames from the start", () => {
    expect(newDropItem(analysis({ kind: "png_sequence", png_count: 240 })).total).toBe(240);
  });

  it("gets a fresh version 4 id", () => {
    const ids = new Set(Array.from({ length: 50 }, () => uuidV4()));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe("sections", () => {
  it.each([
    ["", "color", "color"],
    ["color", "color", ""],
    ["color", "info", "info"],
    ["info", "preset", "preset"],
  ] as const)("open %s, click %s → %s", (open, key, next) => {
    expect(toggledSection(open, key)).toBe(next);
  });

  it.each([
    ["video", null, "info", true],
    ["video", null, "color", true],
    ["video", null, "preset", false],
    ["video", {}, "info", false],
    ["image", null, "info", false],
  ] as const)("%s with info %o opening %s fetches: %s", (kind, info, key, fetches) => {
    expect(needsVideoInfo({ kind, info: info as never }, key)).toBe(fetches);
  });
});
