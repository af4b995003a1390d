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

describe("imageNoChange", () => {
  it.each<[string, Partial<ImageItemFields>, boolean]>([
    ["png kept as png", {}, true],
    ["png to tiff", { preset_id: "image_tiff" }, false],
    ["jpeg source re-encoded as jpeg", { label: "photo.jpg", preset_id: "image_jpeg" }, false],
    ["JPEG extension counts as jpg", { label: "photo.JPEG", preset_id: "image_tiff" }, false],
    ["tif source on the tiff preset", { label: "scan.tif", preset_id: "image_tiff" }, true],
    ["heif source on the heic preset", { label: "a.heif", preset_id: "image_heic" }, true],
    ["convert without a profile", { icc_mode: "convert" }, true],
    ["assign without a profile, even to jpeg", { icc_mode: "assign", preset_id: "image_jpeg" }, true],
    ["convert with a profile", { icc_mode: "convert", icc_profile: "/p/Display P3.icc" }, false],
    ["strip with an embedded profile", { icc_mode: "strip" }, false],
    ["strip without a profile", { icc_mode: "strip", image_info: noProfile }, true],
    ["strip without a profile to tiff", { icc_mode: "strip", image_info: noProfile, preset_id: "image_tiff" }, true],
    ["strip without a profile to heic", { icc_mode: "strip", image_info: noProfile, preset_id: "image_heic" }, true],
    ["strip without a profile to jpeg", { icc_mode: "strip", image_info: noProfile, preset_id: "image_jpeg" }, false],
    ["strip with an empty profile", { icc_mode: "strip", image_info: { ...noProfile, profile: "" } }, true],
    ["strip before the metadata arrived", { icc_mode: "strip", image_info: null }, true],
    ["webp source on the png preset", { label: "frame.webp" }, false],
    ["unknown preset against an unknown format", { label: "frame.webp", preset_id: "gone" }, true],
    ["a video is never held back", { kind: "video", label: "clip.mov", preset_id: "video_h264_mp4" }, false],
  ])("%s", (_name, fields, expected) => {
    expect(imageNoChange(image(fields), presets)).toBe(expected);
    expect(imageRunTooltip(image(fields), presets)).toBe(expected ? NO_CHANGE_TOOLTIP : "");
  });
});

describe("imageOutputName", () => {
  it.each<[Partial<ImageItemFields>, string]>([
    [{ preset_id: "image_tiff" }, "photo.tiff"],
    [{ label: "photo.jpg", preset_id: "image_jpeg" }, "photo_q95.jpg"],
    [{ label: "photo.jpg", preset_id: "image_jpeg", jpeg_quality: 80 }, "photo_q80.jpg"],
    [{ icc_mode: "convert" }, "photo.png"],
    [{ icc_mode: "convert", icc_profile: "/Library/ColorSync/Profiles/Display P3.icc" }, "photo_DisplayP3.png"],
    [{ icc_mode: "strip" }, "photo_stripped.png"],
    [{ icc_mode: "strip", preset_id: "image_jpeg", jpeg_quality: 70 }, "photo_stripped_q70.jpg"],
    [{ icc_mode: "assign", icc_profile: "/p/ROMM RGB.icc", preset_id: "image_jpeg", jpeg_quality: 90 }, "photo_ProPhotoROMM_q90.jpg"],
    [{ icc_profile: "/p/ROMM RGB.icc" }, "photo.png"],
    [{ label: "a.b.png", preset_id: "image_heic" }, "a.b.heic"],
    [{ label: "name.", preset_id: "image_tiff" }, "name..tiff"],
    [{ label: "noext", preset_id: "image_tiff" }, "noext.tiff"],
    [{ label: "photo.png", preset_id: "not_loaded_yet" }, "photo.png"],
  ])("%o gives %s", (fields, expected) => {
    expect(imageOutputName(image(fields), presets)).toBe(expected);
  });

  it("takes the last path component of a label and ignores a trailing slash", () => {
    expect(outputBase("dir/photo.png")).toBe("photo");
    expect(outputBase("dir/")).toBe("dir/");
  });
});

describe("profileToken", () => {
  it.each([
    ["/System/Library/ColorSync/Profiles/sRGB Profile.icc", "sRGB"],
    ["/p/ITU-709.icc", "Rec709"],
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
  it.each([
    ["a.PNG", "png"],
    ["a.jpeg", "jpg"],
    ["a.tif", "tiff"],
    ["a.HEIF", "heic"],
    ["a.webp", ""],
    ["png", "png"],
  ])("%s is %s", (label, format) => {
    expect(sourceFormatClass(label)).toBe(format);
  });
});
