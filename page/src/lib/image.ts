import { extensionOf, type DropItem } from "./items";
import type { Preset } from "./types";

const formatClasses: Record<string, string> = {
  png: "png",
  jpg: "jpg",
  jpeg: "jpg",
  tif: "tiff",
  tiff: "tiff",
  heic: "heic",
  heif: "heic",
};

export function sourceFormatClass(label: string): string {
  return formatClasses[extensionOf(label)] ?? "";
}

const presetOf = (presets: Preset[], id: string) => presets.find((p) => p.id === id);

export function outputIsJpeg(presets: Preset[], presetId: string): boolean {
  return presetOf(presets, presetId)?.out_ext === "jpg";
}

type ImageFields = Pick<DropItem, "kind" | "label" | "preset_id" | "icc_mode" | "icc_profile" | "jpeg_quality" | "image_info">;

/** True when running the item would only copy the image: its run button is then disabled. */
export function noChange(presets: Preset[], item: ImageFields): boolean {
  if (item.kind !== "image") return false;
  if ((item.icc_mode === "assign" || item.icc_mode === "convert") && item.icc_profile === "") return true;
  if (outputIsJpeg(presets, item.preset_id)) return false;
  if (item.icc_mode === "strip" && !item.image_info?.profile) return true;
  const outExt = presetOf(presets, item.preset_id)?.out_ext ?? "";
  return item.icc_mode === "" && outExt === sourceFormatClass(item.label);
}

const profileShortNames: Record<string, string> = {
  "sRGB Profile": "sRGB",
  "ITU-709": "Rec.709",
  "ITU-2020": "Rec.2020",
  "Display P3": "Display P3",
  AdobeRGB1998: "Adobe RGB",
  "DCI(P3) RGB": "DCI-P3",
  "ROMM RGB": "ProPhoto (ROMM)",
  "ACESCG Linear": "ACEScg",
  "Generic RGB Profile": "Generic RGB",
};

export function profileToken(profilePath: string): string {
  const stem = profilePath.slice(profilePath.lastIndexOf("/") + 1).replace(/\.(icc|icm)$/i, "");
  return (profileShortNames[stem] ?? stem).replace(/[ ().]/g, "");
}

/** The name an image item's output will get; images are named by the page itself. */
export function imageOutputName(presets: Preset[], item: ImageFields): string {
  const ext = presetOf(presets, item.preset_id)?.out_ext ?? "png";
  const name = item.label.slice(item.label.lastIndexOf("/") + 1) || item.label;
  const base = name.replace(/\.[^.]+$/, "");
  let suffix = "";
  if (item.icc_mode === "strip") suffix = "_stripped";
  else if ((item.icc_mode === "assign" || item.icc_mode === "convert") && item.icc_profile !== "")
    suffix = "_" + profileToken(item.icc_profile);
  if (ext === "jpg") suffix += `_q${item.jpeg_quality}`;
  return `${base}${suffix}.${ext}`;
}
