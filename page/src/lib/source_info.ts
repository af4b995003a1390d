// What the info panel of a video shows and offers: the metadata rows, the brightness element, the
// QuickTime-gamma advice and the colour-tag cards for a source that carries no tags.

import type { ItemStatus } from "./items";
import { sizeText } from "./size_text";
import { timecode } from "./timecode";
import { language, t } from "./texts.svelte";

/** The probe's frame rate ("29.97") with the language's decimal sign; anything else as it came. */
export function fpsText(fps: string | null | undefined): string | null | undefined {
  if (typeof fps !== "string" || !/^\d+\.\d+$/.test(fps)) return fps;
  return language() === "sv" ? fps.replace(".", ",") : fps;
}

/** The VideoInfo fields the panel reads (get_video_info's answer). */
export interface VideoInfoFields {
  video_codec?: string | null;
  pix_fmt?: string | null;
  width?: number | null;
  height?: number | null;
  fps?: string | null;
  duration_sec?: number | null;
  nb_frames?: number | null;
  video_bitrate_kbps?: number | null;
  container_bitrate_kbps?: number | null;
  size_bytes?: number | null;
  has_audio?: boolean | null;
  audio_codec?: string | null;
  audio_channels?: number | null;
  audio_sample_rate?: number | null;
  audio_bitrate_kbps?: number | null;
  color_primaries?: string | null;
  color_transfer?: string | null;
  color_space?: string | null;
  color_range?: string | null;
  quicktime_gamma_hacked?: boolean | null;
  quicktime_gamma_risk?: boolean | null;
}

/** The LumaStats fields the panel reads (get_luma_stats's answer). */
export interface LumaFields {
  y_min: number;
  y_avg: number;
  y_max: number;
  range_guess: string;
}

/** The item fields the panel reads. */
export interface SourceItemFields {
  path: string;
  status: ItemStatus;
  info?: VideoInfoFields | null;
  luma?: LumaFields | null;
  luma_loading: boolean;
  qt_expanded: boolean;
}

export type ColourChoice = "sdr_web" | "sdr_web_full" | "hdr10" | "hlg";

/** The four colour overrides a choice writes. */
interface ColourOverrides {
  color_primaries: string;
  color_transfer: string;
  color_matrix: string;
  color_range: string;
}

const COLOUR_CHOICES: Readonly<Record<ColourChoice, ColourOverrides>> = {
  sdr_web: { color_primaries: "bt709", color_transfer: "bt709", color_matrix: "bt709", color_range: "tv" },
  sdr_web_full: { color_primaries: "bt709", color_transfer: "bt709", color_matrix: "bt709", color_range: "pc" },
  hdr10: { color_primaries: "bt2020", color_transfer: "smpte2084", color_matrix: "bt2020nc", color_range: "tv" },
  hlg: { color_primaries: "bt2020", color_transfer: "arib-std-b67", color_matrix: "bt2020nc", color_range: "tv" },
};

export interface Row {
  key: string;
  value: string;
  /** The row that holds the brightness measurement. */
  range?: boolean;
}

function missing(value: unknown): value is null | undefined {
  return value === null || value === undefined;
}

function orText(value: string | number | null | undefined, fallback: string): string {
  return missing(value) ? fallback : String(value);
}

function kbps(value: number | null | undefined): string {
  return missing(value) || value === 0 ? "—" : t("page.info.kbps", { n: value });
}

function audioText(info: VideoInfoFields): string {
  if (info.has_audio !== true) return "—";
  let text = t("page.info.audio_line", {
    codec: orText(info.audio_codec, "?"),
    channels: orText(info.audio_channels, "?"),
    rate: orText(info.audio_sample_rate, "?"),
  });
  if (!missing(info.audio_bitrate_kbps) && info.audio_bitrate_kbps !== 0) text += `, ${t("page.info.kbps", { n: info.audio_bitrate_kbps })}`;
  return text;
}

/** The first grid of the panel: the file's technical metadata. */
export function metadataRows(info: VideoInfoFields): Row[] {
  return [
    { key: t("page.info.codec"), value: `${orText(info.video_codec, "—")} (${orText(info.pix_fmt, "—")})` },
    { key: t("page.info.resolution"), value: `${orText(info.width, "?")}×${orText(info.height, "?")}` },
    { key: t("page.info.fps"), value: orText(fpsText(info.fps), "—") },
    { key: t("page.info.duration"), value: timecode(info.duration_sec, info.fps) },
    { key: t("page.info.frames"), value: orText(info.nb_frames, "—") },
    { key: t("page.info.video_bitrate"), value: kbps(info.video_bitrate_kbps) },
    { key: t("page.info.total_bitrate"), value: kbps(info.container_bitrate_kbps) },
    { key: t("page.info.file_size"), value: sizeText(info.size_bytes) },
    { key: t("page.info.audio"), value: audioText(info) },
  ];
}

function tagText(value: string | null | undefined): string {
  return missing(value) || value === "" ? t("page.info.missing") : value;
}

/** The second grid: the source's colour tags. The "Range" row also holds the brightness element. */
export function colourRows(info: VideoInfoFields): Row[] {
  return [
    { key: t("page.color.primaries"), value: tagText(info.color_primaries) },
    { key: t("page.color.transfer"), value: tagText(info.color_transfer) },
    { key: t("page.color.matrix"), value: tagText(info.color_space) },
    { key: t("page.color.range"), value: tagText(info.color_range), range: true },
  ];
}

function untagged(value: string | null | undefined): boolean {
  return missing(value) || value === "";
}

type BrightnessState = "loading" | "measured" | "offer" | "none";

/** What the "Range" row shows next to the tag: a source that states its range is not measured. */
export function brightnessState(item: SourceItemFields): BrightnessState {
  if (item.luma_loading) return "loading";
  if (!missing(item.luma)) return "measured";
  if (untagged(item.info?.color_range)) return "offer";
  return "none";
}

/** The badge's text and class for a measurement. */
export function rangeBadge(luma: LumaFields): { text: string; className: string } {
  const text =
    luma.range_guess === "limited"
      ? t("page.info.range_limited")
      : luma.range_guess === "full"
        ? t("page.info.range_full")
        : t("page.info.range_borderline");
  return { text, className: `range-badge ${luma.range_guess}` };
}

/** "ljushet min 16 · medel 118 · max 235". */
export function lumaLine(luma: LumaFields): string {
  return t("page.info.luma", { min: luma.y_min, avg: Math.floor(luma.y_avg + 0.5), max: luma.y_max });
}

type QuickTimeAdvice = "hacked" | "risk" | "none";

/** A file already retagged for QuickTime gets the warning, never the offer to retag it. */
export function quickTimeAdvice(info: VideoInfoFields): QuickTimeAdvice {
  if (info.quicktime_gamma_hacked === true) return "hacked";
  if (info.quicktime_gamma_risk === true) return "risk";
  return "none";
}

/** True when the source carries none of the four colour tags. */
export function isUntaggedSource(info: VideoInfoFields): boolean {
  return (
    untagged(info.color_primaries) &&
    untagged(info.color_transfer) &&
    untagged(info.color_space) &&
    untagged(info.color_range)
  );
}

interface ColourCard {
  choice: ColourChoice;
  title: string;
  description: string;
  recommended: boolean;
}

/** The cards of the untagged-source tip; a measured full range moves the recommendation. */
export function colourCards(luma: LumaFields | null | undefined): ColourCard[] {
  const full = !missing(luma) && luma.range_guess === "full";
  return [
    {
      choice: "sdr_web",
      title: t("page.info.card_sdr_web"),
      description: t("page.info.card_sdr_web_about"),
      recommended: !full,
    },
    {
      choice: "sdr_web_full",
      title: t("page.info.card_sdr_web_full"),
      description: t("page.info.card_sdr_web_full_about"),
      recommended: full,
    },
    {
      choice: "hdr10",
      title: t("page.info.card_hdr10"),
      description: t("page.info.card_hdr10_about"),
      recommended: false,
    },
    { choice: "hlg", title: t("page.info.card_hlg"), description: t("page.info.card_hlg_about"), recommended: false },
  ];
}

/** The item fields a colour card writes; the metadata-only and rescale choices stay as they are. */
export function colourChoicePatch(choice: ColourChoice): ColourOverrides & { color_enabled: true } {
  return { color_enabled: true, ...COLOUR_CHOICES[choice] };
}

interface LumaPatch {
  luma?: LumaFields | null;
  luma_loading: boolean;
}

/**
 * Measures the brightness of `path`: marks the item loading at once and asks `measure` 60 ms later.
 * `patch` must write only to the item that started the analysis, and only while it is still listed.
 */
export function startBrightnessAnalysis(
  path: string,
  measure: (path: string) => Promise<LumaFields | null>,
  patch: (fields: LumaPatch) => void,
  delayMs = 60,
): void {
  patch({ luma_loading: true });
  setTimeout(() => {
    measure(path).then(
      (luma) => patch({ luma: luma ?? null, luma_loading: false }),
      () => patch({ luma_loading: false }),
    );
  }, delayMs);
}
