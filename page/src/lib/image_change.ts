// Whether a still image's chosen settings would change the file at all; the page decides that by
// itself (the name of the file a run writes comes from predict_output, as for every kind).
import { t } from "./texts.svelte";
import type { IccMode, ItemKind } from "./types";

/** The preset fields this module reads. */
export interface PresetRef {
  id: string;
  out_ext: string;
}

/** The image metadata fields this module reads (get_image_info's answer). */
export interface ImageInfoFields {
  format?: string | null;
  width?: number | null;
  height?: number | null;
  profile?: string | null;
  bit_depth?: string | null;
  has_alpha?: boolean | null;
}

/** The item fields this module reads. */
export interface ImageItemFields {
  kind: ItemKind;
  label: string;
  preset_id: string;
  image_info?: ImageInfoFields | null;
  icc_mode: IccMode;
  icc_profile: string;
  jpeg_quality: number;
}

/** Why an image's run button is held back. */
export const noChangeTooltip = () => t("page.image.no_change");

const FORMAT_CLASSES: ReadonlyMap<string, string> = new Map([
  ["png", "png"],
  ["jpg", "jpg"],
  ["jpeg", "jpg"],
  ["tif", "tiff"],
  ["tiff", "tiff"],
  ["heic", "heic"],
  ["heif", "heic"],
]);

/** The lower-cased text after the last "." of a name, or the whole name lower-cased. */
function lowerExtension(label: string): string {
  return label.slice(label.lastIndexOf(".") + 1).toLowerCase();
}

/** "png", "jpg", "tiff", "heic", or "" for a source the image presets do not write. */
export function sourceFormatClass(label: string): string {
  return FORMAT_CLASSES.get(lowerExtension(label)) ?? "";
}

function presetExt(presetId: string, presets: readonly PresetRef[]): string | undefined {
  return presets.find((preset) => preset.id === presetId)?.out_ext;
}

export function isJpegOutput(presetId: string, presets: readonly PresetRef[]): boolean {
  return presetExt(presetId, presets) === "jpg";
}

/** Assigning and converting name a profile; until one is chosen the panel shows its menu and the run waits. */
export function needsProfile(iccMode: IccMode): boolean {
  return iccMode === "assign" || iccMode === "convert";
}

/** True when running the item would not change anything, so its run button stays disabled. */
export function imageNoChange(item: ImageItemFields, presets: readonly PresetRef[]): boolean {
  if (item.kind !== "image") return false;
  if (needsProfile(item.icc_mode) && item.icc_profile === "") return true;
  // A JPEG output is always written anew, at the chosen quality.
  if (isJpegOutput(item.preset_id, presets)) return false;
  if (item.icc_mode === "strip") {
    const profile = item.image_info?.profile;
    if (profile === undefined || profile === null || profile === "") return true;
  }
  const ext = presetExt(item.preset_id, presets) ?? "";
  return item.icc_mode === "" && ext === sourceFormatClass(item.label);
}

/** The run button's tooltip for an image item: the reason it is disabled, or "". */
export function imageRunTooltip(item: ImageItemFields, presets: readonly PresetRef[]): string {
  return imageNoChange(item, presets) ? noChangeTooltip() : "";
}
