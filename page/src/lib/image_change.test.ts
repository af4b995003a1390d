import { describe, expect, it } from "vitest";
import { noChangeTooltip, imageNoChange, imageRunTooltip, sourceFormatClass, type ImageItemFields } from "./image_change";

const presets = [
  { id: "image_png", out_ext: "png" },
  { id: "image_jpeg", out_ext: "jpg" },
  { id: "image_tiff", out_ext: "tiff" },
  { id: "image_heic", out_ext: "heic" },
];

function image(fields: Partial<ImageItemFields> = {}): ImageItemFields {
  return {
    kind: "image",
    label: "photo.png",
    preset_id: "image_png",
    image_info: { format: "png", width: 10, height: 10, profile: "sRGB IEC61966-2.1", bit_depth: "8", has_alpha: false },
    icc_mode: "",
    icc_profile: "",
    jpeg_quality: 95,
    ...fields,
  };
}

const noProfile = { format: "png", profile: null, bit_depth: "8", has_alpha: false };

// The source is photo.png with an sRGB profile, on the PNG preset, unless a row says otherwise.
// (The names these settings write are the native side's: tests/output_naming.test.cpp.)
describe("whether running an image would change anything", () => {
  it.each<[Partial<ImageItemFields>, boolean]>([
    [{}, true],
    [{ image_info: null }, true],
    [{ preset_id: "image_tiff" }, false],
    [{ label: "photo.jpg", preset_id: "image_jpeg" }, false],
    [{ label: "photo.JPEG", preset_id: "image_tiff" }, false],
    [{ label: "scan.tif", preset_id: "image_tiff" }, true],
    [{ label: "a.heif", preset_id: "image_heic" }, true],
    [{ label: "a.b.png", preset_id: "image_heic" }, false],
    [{ label: "name.", preset_id: "image_tiff" }, false],
    [{ label: "noext", preset_id: "image_tiff" }, false],
    // Assign and convert wait for a profile; a profile chosen for no action changes nothing.
    [{ icc_profile: "/p/ROMM RGB.icc" }, true],
    [{ icc_mode: "convert" }, true],
    [{ icc_mode: "assign", preset_id: "image_jpeg" }, true],
    [{ icc_mode: "convert", icc_profile: "/Library/ColorSync/Profiles/Display P3.icc" }, false],
    [{ icc_mode: "assign", icc_profile: "/p/ROMM RGB.icc", preset_id: "image_jpeg", jpeg_quality: 90 }, false],
    // Stripping changes the file only where there is a profile to strip, or where it is written anew as JPEG.
    [{ icc_mode: "strip" }, false],
    [{ icc_mode: "strip", image_info: noProfile }, true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_tiff" }, true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_heic" }, true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_jpeg" }, false],
    [{ icc_mode: "strip", image_info: { ...noProfile, profile: "" } }, true],
    [{ icc_mode: "strip", image_info: null }, true],
    [{ icc_mode: "strip", preset_id: "image_jpeg", jpeg_quality: 70 }, false],
    // A format the presets do not write, or a preset not (yet) listed.
    [{ label: "frame.webp" }, false],
    [{ label: "frame.webp", preset_id: "gone" }, true],
    [{ label: "a.b.png", preset_id: "not_loaded_yet" }, false],
  ])("%o held back: %s", (fields, heldBack) => {
    expect(imageNoChange(image(fields), presets)).toBe(heldBack);
    expect(imageRunTooltip(image(fields), presets)).toBe(heldBack ? noChangeTooltip() : "");
  });

  it("never holds back a video", () => {
    const video = image({ kind: "video", label: "clip.mov", preset_id: "video_h264_mp4" });
    expect(imageNoChange(video, presets)).toBe(false);
    expect(imageRunTooltip(video, presets)).toBe("");
  });
});

describe("sourceFormatClass", () => {
  it("knows the formats the image presets write, in any case, and nothing else", () => {
    const labels = ["a.PNG", "a.jpeg", "a.tif", "a.HEIF", "a.webp", "png"];
    expect(labels.map(sourceFormatClass)).toEqual(["png", "jpg", "tiff", "heic", "", "png"]);
  });
});
