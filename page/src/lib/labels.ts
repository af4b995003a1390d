import type { ItemKind, Preset } from "./types";

const presetPrefix = /^(video|bild)\s*→\s*/i;

/** Label of the "Konvertera till" chip. */
export function presetLabel(presets: Preset[], item: { kind: ItemKind; preset_id: string; crf: number }): string {
  const preset = presets.find((p) => p.id === item.preset_id);
  if (preset === undefined) return "preset";
  const name = preset.name.replace(presetPrefix, "");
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
  if (!item.color_primaries && !item.color_transfer && !item.color_matrix && !item.color_range) return "Oförändrad";
  return item.color_transfer ? transferShortName(item.color_transfer) : "Ändrad";
}

export type ColorProperty = "primaries" | "transfer" | "matrix" | "range";

/** Label of a colour menu's empty option, which keeps the source's tag. */
export function keepSourceLabel(property: ColorProperty, known: boolean, source: string | null | undefined): string {
  if (!known) return "behåll källan";
  if (!source) return "behåll källan (saknas)";
  if (property === "range") {
    if (source === "tv") return "behåll källan (Video · 16-235)";
    if (source === "pc") return "behåll källan (Full · 0-255)";
  }
  if (property === "transfer") {
    const short = transferShortName(source);
    if (short !== source) return `behåll källan (${source} · ${short})`;
  }
  return `behåll källan (${source})`;
}

const present = (n: number | null | undefined): n is number => n !== null && n !== undefined && n !== 0;

/** The two choices of the "Upplösning" row, original and half size rounded down to even numbers. */
export function resolutionLabels(width: number | null, height: number | null): [string, string] {
  if (!present(width) || !present(height)) return ["Original", "50%"];
  const w = Math.floor(width / 4) * 2;
  const h = Math.floor(height / 4) * 2;
  return [`Original (${width}×${height})`, `50% (${w}×${h})`];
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
