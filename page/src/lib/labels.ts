import { say, t } from "./texts.svelte";
import type { ItemKind, Preset } from "./types";

// Each language names the kind before the arrow; the chip shows only what follows it.
const presetPrefix = /^(video|bild|image)\s*→\s*/i;

/** A preset's name in the page's language; the native name until the catalogue has the preset. */
export function presetName(preset: Pick<Preset, "id" | "name">): string {
  return say({ key: `presets.${preset.id}` }, preset.name);
}

/** Label of the "Konvertera till" chip. */
export function presetLabel(presets: Preset[], item: { kind: ItemKind; preset_id: string; crf: number }): string {
  const preset = presets.find((p) => p.id === item.preset_id);
  if (preset === undefined) return t("page.preset.fallback");
  const name = presetName(preset).replace(presetPrefix, "");
  return item.kind === "video" && item.preset_id === "video_h264_mp4" ? `${name}·CRF${item.crf}` : name;
}

const transferShortNames: Record<string, string> = {
  bt709: "Rec.709",
  "iec61966-2-1": "sRGB",
  smpte2084: "HDR10/PQ",
  "arib-std-b67": "HLG",
  smpte428: "DCI",
  linear: "linear",
};

function transferShortName(value: string): string {
  return transferShortNames[value] ?? value;
}

interface ColorTags {
  color_primaries: string;
  color_transfer: string;
  color_matrix: string;
  color_range: string;
}

/** Label of the "Färg" chip. */
export function colorLabel(item: ColorTags): string {
  if (!item.color_primaries && !item.color_transfer && !item.color_matrix && !item.color_range) return t("page.color.unchanged");
  return item.color_transfer ? transferShortName(item.color_transfer) : t("page.color.changed");
}

export type ColorProperty = "primaries" | "transfer" | "matrix" | "range";

/** Label of a colour menu's empty option, which keeps the source's tag. */
export function keepSourceLabel(property: ColorProperty, known: boolean, source: string | null | undefined): string {
  if (!known) return t("page.color.keep");
  if (!source) return t("page.color.keep_missing");
  if (property === "range") {
    if (source === "tv") return t("page.color.keep_tv");
    if (source === "pc") return t("page.color.keep_pc");
  }
  if (property === "transfer") {
    const short = transferShortName(source);
    if (short !== source) return t("page.color.keep_transfer", { value: source, short });
  }
  return t("page.color.keep_value", { value: source });
}

const present = (n: number | null | undefined): n is number => n !== null && n !== undefined && n !== 0;

/** The two choices of the "Upplösning" row, original and half size rounded down to even numbers. */
export function resolutionLabels(width: number | null, height: number | null): [string, string] {
  if (!present(width) || !present(height)) return [t("page.preset.original"), t("page.preset.half")];
  const w = Math.floor(width / 4) * 2;
  const h = Math.floor(height / 4) * 2;
  return [t("page.preset.original_size", { width, height }), t("page.preset.half_size", { width: w, height: h })];
}

/** The grey line under a card's name: size, then a video's length. */
export function factsLine(
  width: number | null,
  height: number | null,
  duration: string,
): string {
  const size = present(width) && present(height) ? `${width}×${height}` : "";
  if (!duration) return size;
  return size ? `${size} · ${duration}` : `· ${duration}`;
}
