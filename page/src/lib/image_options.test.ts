import { describe, expect, it } from "vitest";
import { profileOptions, sourceLine, warnsAlpha, warnsBitDepth, type ImagePanelFields } from "./image_options";

const presets = [
  { id: "image_png", out_ext: "png" },
  { id: "image_jpeg", out_ext: "jpg" },
];

describe("profileOptions", () => {
  const profile = (name: string) => ({ name, path: `/p/${name}.icc` });

  it.each<[number, string[]]>([
    [0, ["— välj profil —"]],
    [1, ["— välj profil —", "sRGB"]],
    [2, ["— välj profil —", "sRGB", "Rec.709", "──────────"]],
    [3, ["— välj profil —", "sRGB", "Rec.709", "──────────", "Adobe RGB"]],
  ])("%i profiles", (count, labels) => {
    const options = profileOptions([profile("sRGB"), profile("Rec.709"), profile("Adobe RGB")].slice(0, count));
    expect(options.map((option) => option.label)).toEqual(labels);
    expect(options.filter((option) => option.disabled).map((option) => option.value)).toEqual(count >= 2 ? [""] : []);
    expect(options[0]).toEqual({ value: "", label: "— välj profil —", disabled: false });
    if (count > 0) expect(options[1].value).toBe("/p/sRGB.icc");
  });
});

describe("warnings", () => {
  const item = (fields: Partial<ImagePanelFields>): ImagePanelFields => ({
    preset_id: "image_png",
    image_info: { bit_depth: "8", has_alpha: false },
    icc_mode: "",
    ...fields,
  });

  it.each<[string, Partial<ImagePanelFields>, boolean, boolean]>([
    ["16-bit convert", { image_info: { bit_depth: "16" }, icc_mode: "convert" }, true, false],
    ["16-bit assign", { image_info: { bit_depth: "16" }, icc_mode: "assign" }, false, false],
    ["8-bit convert", { icc_mode: "convert" }, false, false],
    ["alpha to jpeg", { image_info: { has_alpha: true }, preset_id: "image_jpeg" }, false, true],
    ["alpha to png", { image_info: { has_alpha: true } }, false, false],
    ["no metadata yet", { image_info: null, icc_mode: "convert", preset_id: "image_jpeg" }, false, false],
  ])("%s", (_name, fields, bitDepth, alpha) => {
    expect(warnsBitDepth(item(fields))).toBe(bitDepth);
    expect(warnsAlpha(item(fields), presets)).toBe(alpha);
  });
});

describe("sourceLine", () => {
  it("names what is known and marks what is not", () => {
    expect(sourceLine({ format: "png", width: 640, height: 480, bit_depth: "16", has_alpha: true, profile: "Display P3" })).toEqual(
      { format: "png", size: "640×480", bitDepth: "16-bit", alpha: true, profile: "Display P3" },
    );
    expect(sourceLine({ format: null, width: null, height: 480, bit_depth: "", has_alpha: false, profile: null })).toEqual({
      format: "?",
      size: "?×480",
      bitDepth: "",
      alpha: false,
      profile: "ingen profil",
    });
  });
});
