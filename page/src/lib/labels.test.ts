import { describe, expect, it } from "vitest";
import { colorLabel, factsLine, keepSourceLabel, presetLabel, resolutionLabels, type ColorProperty } from "./labels";
import type { ItemKind, Preset } from "./types";

const preset = (id: string, name: string, kind: ItemKind): Preset => ({
  id,
  name,
  kind: { kind },
  args: [],
  out_ext: "",
  out_suffix: "",
});
const presets = [
  preset("video_h264_mp4", "Video → MP4 (h264)", "video"),
  preset("video_prores_hq", "Video → ProRes 422 HQ", "video"),
  preset("png_mp4_crf20", "PNG-sequence → MP4 h264 crf20", "png_sequence"),
  preset("image_jpeg", "Bild → JPEG", "image"),
  preset("odd", "bild→TIFF", "image"),
];

describe("preset label", () => {
  it.each<[Parameters<typeof presetLabel>[1], string]>([
    [{ kind: "video", preset_id: "video_h264_mp4", crf: 20 }, "MP4 (h264)·CRF20"],
    [{ kind: "video", preset_id: "video_h264_mp4", crf: 24 }, "MP4 (h264)·CRF24"],
    [{ kind: "video", preset_id: "video_prores_hq", crf: 20 }, "ProRes 422 HQ"],
    [{ kind: "image", preset_id: "image_jpeg", crf: 20 }, "JPEG"],
    [{ kind: "image", preset_id: "odd", crf: 20 }, "TIFF"],
    [{ kind: "png_sequence", preset_id: "png_mp4_crf20", crf: 20 }, "PNG-sequence → MP4 h264 crf20"],
    [{ kind: "video", preset_id: "nope", crf: 20 }, "preset"],
  ])("%o reads %s", (item, label) => {
    expect(presetLabel(presets, item)).toBe(label);
  });

  it("reads preset while the list is empty", () => {
    expect(presetLabel([], { kind: "video", preset_id: "video_h264_mp4", crf: 20 })).toBe("preset");
  });
});

describe("colour chip label", () => {
  const tags = (transfer = "", other = "") => ({
    color_primaries: other,
    color_transfer: transfer,
    color_matrix: "",
    color_range: "",
  });
  it.each([
    [tags(), "Oförändrad"],
    [tags("", "bt709"), "Ändrad"],
    [tags("bt709"), "Rec.709"],
    [tags("iec61966-2-1"), "sRGB"],
    [tags("smpte2084"), "HDR10/PQ"],
    [tags("arib-std-b67"), "HLG"],
    [tags("smpte428"), "DCI"],
    [tags("linear"), "linear"],
    [tags("unspecified", "bt2020"), "unspecified"],
  ])("%o reads %s", (item, label) => {
    expect(colorLabel(item)).toBe(label);
  });
});

describe("keep-source label", () => {
  it.each<[ColorProperty, boolean, string | null, string]>([
    ["transfer", false, null, "behåll källan"],
    ["primaries", true, null, "behåll källan (saknas)"],
    ["matrix", true, "", "behåll källan (saknas)"],
    ["range", true, "tv", "behåll källan (Video · 16-235)"],
    ["range", true, "pc", "behåll källan (Full · 0-255)"],
    ["range", true, "unknown", "behåll källan (unknown)"],
    ["transfer", true, "bt709", "behåll källan (bt709 · Rec.709)"],
    ["transfer", true, "iec61966-2-1", "behåll källan (iec61966-2-1 · sRGB)"],
    ["transfer", true, "linear", "behåll källan (linear)"],
    ["transfer", true, "gamma22", "behåll källan (gamma22)"],
    ["primaries", true, "bt709", "behåll källan (bt709)"],
    ["matrix", true, "bt2020nc", "behåll källan (bt2020nc)"],
  ])("%s known=%s source %s reads %s", (property, known, source, label) => {
    expect(keepSourceLabel(property, known, source)).toBe(label);
  });
});

describe("half-size labels", () => {
  it.each<[number | null, number | null, [string, string]]>([
    [1920, 1080, ["Original (1920×1080)", "50% (960×540)"]],
    [1366, 769, ["Original (1366×769)", "50% (682×384)"]],
    [0, 1080, ["Original", "50%"]],
    [null, null, ["Original", "50%"]],
  ])("%s × %s", (width, height, labels) => {
    expect(resolutionLabels(width, height)).toEqual(labels);
  });
});

describe("facts line", () => {
  it.each<[number | null, number | null, string, string]>([
    [1920, 1080, "", "1920×1080"],
    [1920, 1080, "00:00:01:00", "1920×1080 · 00:00:01:00"],
    [null, 1080, "", ""],
    [0, 0, "00:00:01:00", "· 00:00:01:00"],
  ])("%s × %s, %s", (width, height, duration, text) => {
    expect(factsLine(width, height, duration)).toBe(text);
  });
});
