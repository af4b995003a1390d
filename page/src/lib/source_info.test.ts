import { afterEach, describe, expect, it, vi } from "vitest";
// Everything the info panel shows and offers.
import * as panel from "./source_info";
import { setLanguage } from "./texts.svelte";
import type { ColourChoice, LumaFields, SourceItemFields, VideoInfoFields } from "./source_info";

const full: LumaFields = { y_min: 0, y_avg: 127.5, y_max: 255, range_guess: "full" };
const limited: LumaFields = { y_min: 16, y_avg: 101.49, y_max: 235, range_guess: "limited" };
const tagged: VideoInfoFields = { color_primaries: "bt709", color_transfer: "bt709", color_space: "bt709", color_range: "tv" };

describe("colour cards", () => {
  it.each<[string, LumaFields | null, ColourChoice]>([
    ["before any measurement", null, "sdr_web"],
    ["after a limited measurement", limited, "sdr_web"],
    ["after a borderline measurement", { ...full, range_guess: "borderline" }, "sdr_web"],
    ["after a full measurement", full, "sdr_web_full"],
  ])("recommend one card %s", (_name, luma, choice) => {
    const recommended = panel.colourCards(luma).filter((card) => card.recommended);
    expect(recommended.map((card) => card.choice)).toEqual([choice]);
  });

  it.each<[ColourChoice, string, string, string, string]>([
    ["sdr_web", "bt709", "bt709", "bt709", "tv"],
    ["sdr_web_full", "bt709", "bt709", "bt709", "pc"],
    ["hdr10", "bt2020", "smpte2084", "bt2020nc", "tv"],
    ["hlg", "bt2020", "arib-std-b67", "bt2020nc", "tv"],
  ])("%s writes its four overrides and turns the colour override on", (choice, primaries, transfer, matrix, range) => {
    expect(panel.colourChoicePatch(choice)).toEqual({
      color_enabled: true,
      color_primaries: primaries,
      color_transfer: transfer,
      color_matrix: matrix,
      color_range: range,
    });
  });

  it.each<[VideoInfoFields, boolean]>([
    [{}, true],
    [{ color_primaries: "", color_transfer: null, color_space: "", color_range: "" }, true],
    [{ color_range: "tv" }, false],
    [{ color_transfer: "bt709" }, false],
    [tagged, false],
  ])("%o untagged: %s", (info, expected) => {
    expect(panel.isUntaggedSource(info)).toBe(expected);
  });
});

describe("brightness element", () => {
  const item = (fields: Partial<SourceItemFields>): SourceItemFields => ({
    path: "/v/clip.mp4",
    status: "idle",
    info: {},
    luma: null,
    luma_loading: false,
    qt_expanded: false,
    ...fields,
  });

  it.each<[string, Partial<SourceItemFields>, string]>([
    ["a source stating its range is not measured", { info: tagged }, "none"],
    ["a source without a range tag is offered the analysis", {}, "offer"],
    ["an empty range tag counts as missing", { info: { color_range: "" } }, "offer"],
    ["an analysis under way", { luma_loading: true }, "loading"],
    ["a measurement", { luma: limited }, "measured"],
    ["a measurement shows even on a tagged source", { info: tagged, luma: full }, "measured"],
  ])("%s", (_name, fields, state) => {
    expect(panel.brightnessState(item(fields))).toBe(state);
  });

  it.each<[LumaFields, string, string]>([
    [limited, "Range: limited (16-235)", "range-badge limited"],
    [full, "Range: full (0-255)", "range-badge full"],
    [{ ...full, range_guess: "borderline" }, "Range: borderline", "range-badge borderline"],
  ])("badge for %o", (luma, text, className) => {
    expect(panel.rangeBadge(luma)).toEqual({ text, className });
  });

  it("rounds the average to a whole number", () => {
    expect(panel.lumaLine(full)).toBe("ljushet min 0 · medel 128 · max 255");
    expect(panel.lumaLine(limited)).toBe("ljushet min 16 · medel 101 · max 235");
  });
});

describe("startBrightnessAnalysis", () => {
  afterEach(() => vi.useRealTimers());

  it.each<[string, () => Promise<LumaFields | null>, object]>([
    ["stores a measurement", () => Promise.resolve(limited), { luma: limited, luma_loading: false }],
    ["leaves the luma empty after an empty answer", () => Promise.resolve(null), { luma: null, luma_loading: false }],
    ["only clears the loading state when the call fails", () => Promise.reject("gone"), { luma_loading: false }],
  ])("%s", async (_name, answer, last) => {
    vi.useFakeTimers();
    const patches: object[] = [];
    const measure = vi.fn(answer);
    panel.startBrightnessAnalysis("/v/clip.mp4", measure, (patch) => patches.push(patch));
    expect(patches).toEqual([{ luma_loading: true }]);
    await vi.advanceTimersByTimeAsync(59);
    expect(measure).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(measure).toHaveBeenCalledWith("/v/clip.mp4");
    expect(patches).toEqual([{ luma_loading: true }, last]);
  });
});

describe("quickTimeAdvice", () => {
  it.each<[VideoInfoFields, string]>([
    [{ quicktime_gamma_hacked: true, quicktime_gamma_risk: true }, "hacked"],
    [{ quicktime_gamma_hacked: true, quicktime_gamma_risk: false }, "hacked"],
    [{ quicktime_gamma_hacked: false, quicktime_gamma_risk: true }, "risk"],
    [{ quicktime_gamma_hacked: false, quicktime_gamma_risk: false }, "none"],
    [{}, "none"],
  ])("%o gives %s", (info, advice) => {
    expect(panel.quickTimeAdvice(info)).toBe(advice);
  });
});

describe("metadata rows", () => {
  it("shows a complete source", () => {
    const info: VideoInfoFields = {
      video_codec: "h264",
      pix_fmt: "yuv420p",
      width: 1920,
      height: 1080,
      fps: "25",
      duration_sec: 65.48,
      nb_frames: 1637,
      video_bitrate_kbps: 8000,
      container_bitrate_kbps: 8192,
      size_bytes: 3000000000,
      has_audio: true,
      audio_codec: "aac",
      audio_channels: 2,
      audio_sample_rate: 48000,
      audio_bitrate_kbps: 192,
      ...tagged,
    };
    expect(Object.fromEntries(panel.metadataRows(info).map((row) => [row.key, row.value]))).toEqual({
      Codec: "h264 (yuv420p)",
      Upplösning: "1920×1080",
      FPS: "25",
      Längd: "00:01:05:12",
      Frames: "1637",
      "Bitrate (video)": "8000 kbps",
      "Bitrate (totalt)": "8192 kbps",
      Filstorlek: "2,79 GB",
      Audio: "aac, 2ch, 48000 Hz, 192 kbps",
    });
    expect(panel.colourRows(info).map((row) => row.value)).toEqual(["bt709", "bt709", "bt709", "tv"]);
  });

  it("writes sizes and frame rates with the language's decimal sign", () => {
    const info: VideoInfoFields = { fps: "29.97", size_bytes: 1572864 };
    const shown = () => panel.metadataRows(info).map((row) => row.value);
    expect(shown()).toEqual(expect.arrayContaining(["29,97", "1,5 MB"]));
    setLanguage("en");
    try {
      expect(shown()).toEqual(expect.arrayContaining(["29.97", "1.5 MB"]));
    } finally {
      setLanguage("sv");
    }
    expect(panel.fpsText("30000/1001")).toBe("30000/1001");
  });

  it("fills the gaps of a sparse source", () => {
    const info: VideoInfoFields = { video_bitrate_kbps: 0, has_audio: false };
    expect(panel.metadataRows(info).map((row) => row.value)).toEqual(["— (—)", "?×?", "—", "", "—", "—", "—", "", "—"]);
    expect(panel.colourRows(info).map((row) => row.value)).toEqual(["(saknas)", "(saknas)", "(saknas)", "(saknas)"]);
    const audio = panel.metadataRows({ has_audio: true, audio_bitrate_kbps: 0 }).find((row) => row.key === "Audio");
    expect(audio?.value).toBe("?, ?ch, ? Hz");
  });
});
