import { describe, expect, it } from "vitest";
import { imageOutputName, noChange, profileToken } from "./image";
import { newDropItem, type DropItem } from "./items";
import type { Preset } from "./types";

const presets: Preset[] = [
  ["image_png", "png"],
  ["image_jpeg", "jpg"],
  ["image_tiff", "tiff"],
  ["image_heic", "heic"],
].map(([id, ext]) => ({ id, name: id, kind: { kind: "image" }, args: [], out_ext: ext, out_suffix: "" }));

const image = (label: string, over: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: "/p/" + label, kind: "image", label, png_count: null, width: 4, height: 4, has_audio: null }),
  ...over,
});

describe("image output name and run rule", () => {
  it.each<[DropItem, string, boolean]>([
    [image("photo.png"), "photo.png", true],
    [image("photo.png", { preset_id: "image_tiff" }), "photo.tiff", false],
    [image("photo.jpg"), "photo_q95.jpg", false],
    [image("photo.jpg", { jpeg_quality: 80 }), "photo_q80.jpg", false],
    [image("photo.png", { icc_mode: "convert" }), "photo.png", true],
    [image("photo.png", { icc_mode: "convert", icc_profile: "/x/Display P3.icc" }), "photo_DisplayP3.png", false],
    [image("photo.png", { icc_mode: "strip" }), "photo_stripped.png", true],
    [image("photo.png", { icc_mode: "strip", preset_id: "image_jpeg" }), "photo_stripped_q95.jpg", false],
    [
      image("photo.png", { icc_mode: "strip", image_info: { format: "png", width: 1, height: 1, bit_depth: "8", has_alpha: false, profile: "sRGB" } }),
      "photo_stripped.png",
      false,
    ],
    [
      image("photo.png", { icc_mode: "assign", icc_profile: "/x/ROMM RGB.icc", preset_id: "image_jpeg", jpeg_quality: 90 }),
      "photo_ProPhotoROMM_q90.jpg",
      false,
    ],
    [image("a.b.png", { preset_id: "nope" }), "a.b.png", false],
    [image("name.", { preset_id: "image_png" }), "name..png", false],
  ])("%o", (item, name, blocked) => {
    expect(imageOutputName(presets, item)).toBe(name);
    expect(noChange(presets, item)).toBe(blocked);
  });

  it.each([
    ["/x/sRGB Profile.icc", "sRGB"],
    ["/x/ITU-709.ICM", "Rec709"],
    ["/x/DCI(P3) RGB.icc", "DCI-P3"],
    ["/x/ACESCG Linear.icc", "ACEScg"],
    ["/x/My Print (new).icm", "MyPrintnew"],
  ])("profile %s gives %s", (p, token) => expect(profileToken(p)).toBe(token));

  it("never blocks other kinds", () => {
    expect(noChange(presets, { ...image("a.png"), kind: "video" })).toBe(false);
  });
});
