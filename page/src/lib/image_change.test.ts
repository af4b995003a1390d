import { describe, expect, it } from "vitest";
import {
  NO_CHANGE_TOOLTIP,
  imageNoChange,
  imageOutputName,
  imageRunTooltip,
  outputBase,
  profileToken,
  sourceFormatClass,
  type ImageItemFields,
} from "./image_output";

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
describe("image output name and whether running it would change anything", () => {
  it.each<[Partial<ImageItemFields>, string, boolean]>([
    [{}, "photo.png", true],
    [{ image_info: null }, "photo.png", true],
    [{ preset_id: "image_tiff" }, "photo.tiff", false],
    [{ label: "photo.jpg", preset_id: "image_jpeg" }, "photo_q95.jpg", false],
    [{ label: "photo.jpg", preset_id: "image_jpeg", jpeg_quality: 80 }, "photo_q80.jpg", false],
    [{ label: "photo.JPEG", preset_id: "image_tiff" }, "photo.tiff", false],
    [{ label: "scan.tif", preset_id: "image_tiff" }, "scan.tiff", true],
    [{ label: "a.heif", preset_id: "image_heic" }, "a.heic", true],
    [{ label: "a.b.png", preset_id: "image_heic" }, "a.b.heic", false],
    [{ label: "name.", preset_id: "image_tiff" }, "name..tiff", false],
    [{ label: "name.", preset_id: "image_png" }, "name..png", false],
    [{ label: "noext", preset_id: "image_tiff" }, "noext.tiff", false],
    // A profile is named only where the action uses one; assign and convert wait for it.
    [{ icc_profile: "/p/ROMM RGB.icc" }, "photo.png", true],
    [{ icc_mode: "convert" }, "photo.png", true],
    [{ icc_mode: "assign", preset_id: "image_jpeg" }, "photo_q95.jpg", true],
    [{ icc_mode: "convert", icc_profile: "/Library/ColorSync/Profiles/Display P3.icc" }, "photo_DisplayP3.png", false],
    [{ icc_mode: "assign", icc_profile: "/p/ROMM RGB.icc", preset_id: "image_jpeg", jpeg_quality: 90 }, "photo_ProPhotoROMM_q90.jpg", false],
    // Stripping changes the file only where there is a profile to strip, or where it is written anew as JPEG.
    [{ icc_mode: "strip" }, "photo_stripped.png", false],
    [{ icc_mode: "strip", image_info: noProfile }, "photo_stripped.png", true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_tiff" }, "photo_stripped.tiff", true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_heic" }, "photo_stripped.heic", true],
    [{ icc_mode: "strip", image_info: noProfile, preset_id: "image_jpeg" }, "photo_stripped_q95.jpg", false],
    [{ icc_mode: "strip", image_info: { ...noProfile, profile: "" } }, "photo_stripped.png", true],
    [{ icc_mode: "strip", image_info: null }, "photo_stripped.png", true],
    [{ icc_mode: "strip", preset_id: "image_jpeg", jpeg_quality: 70 }, "photo_stripped_q70.jpg", false],
    // A format the presets do not write, or a preset not (yet) listed.
    [{ label: "frame.webp" }, "frame.png", false],
    [{ label: "frame.webp", preset_id: "gone" }, "frame.png", true],
    [{ label: "a.b.png", preset_id: "not_loaded_yet" }, "a.b.png", false],
  ])("%o writes %s; held back: %s", (fields, name, heldBack) => {
    expect(imageOutputName(image(fields), presets)).toBe(name);
    expect(imageNoChange(image(fields), presets)).toBe(heldBack);
    expect(imageRunTooltip(image(fields), presets)).toBe(heldBack ? NO_CHANGE_TOOLTIP : "");
  });

  it("never holds back a video", () => {
    const video = image({ kind: "video", label: "clip.mov", preset_id: "video_h264_mp4" });
    expect(imageNoChange(video, presets)).toBe(false);
    expect(imageRunTooltip(video, presets)).toBe("");
  });

  it("takes the last path component of a label and ignores a trailing slash", () => {
    expect(outputBase("dir/photo.png")).toBe("photo");
    expect(outputBase("dir/")).toBe("dir/");
  });
});

describe("profileToken", () => {
  it.each([
    ["/System/Library/ColorSync/Profiles/sRGB Profile.icc", "sRGB"],
    ["/p/ITU-709.ICM", "Rec709"],
    ["/p/ITU-2020.icc", "Rec2020"],
    ["/p/Display P3.icc", "DisplayP3"],
    ["/p/AdobeRGB1998.icc", "AdobeRGB"],
    ["/p/DCI(P3) RGB.icc", "DCI-P3"],
    ["/p/ROMM RGB.icc", "ProPhotoROMM"],
    ["/p/ACESCG Linear.icc", "ACEScg"],
    ["/p/Generic RGB Profile.icc", "GenericRGB"],
    ["/home/u/.local/share/icc/My Print (new).icm", "MyPrintnew"],
    ["/p/Display P3.ICC", "DisplayP3"],
    ["/p/srgb profile.icc", "srgbprofile"],
    ["Display P3.icm", "DisplayP3"],
    ["/p/v1.2 print.icc", "v12print"],
  ])("%s gives %s", (path, token) => {
    expect(profileToken(path)).toBe(token);
  });
});

describe("sourceFormatClass", () => {
  it("knows the formats the image presets write, in any case, and nothing else", () => {
    const labels = ["a.PNG", "a.jpeg", "a.tif", "a.HEIF", "a.webp", "png"];
    expect(labels.map(sourceFormatClass)).toEqual(["png", "jpg", "tiff", "heic", "", "png"]);
  });
});
