import { sourceFormatClass } from "./image_change";
import type { NativeText } from "./texts.svelte";
import type { DropAnalysis, IccMode, ImageInfo, ItemKind, LumaStats, OutputState, VideoInfo } from "./types";

/** What a look at a card's output name found (output_states), and for which output and preset. */
export interface OutputLook {
  output: string;
  preset_id: string;
  state: OutputState;
}

/** "queued": waiting in the "Kör alla" queue for a free place. */
export type ItemStatus = "idle" | "queued" | "running" | "done" | "error";
export type Section = "" | "preset" | "image" | "color" | "info";

/** The page's record of one dropped path, keyed by `job_id` everywhere. */
export interface DropItem {
  job_id: string;
  path: string;
  label: string;
  kind: ItemKind;
  png_count: number | null;
  width: number | null;
  height: number | null;
  has_audio: boolean;
  info: VideoInfo | null;
  luma: LumaStats | null;
  luma_loading: boolean;
  preset_id: string;
  framerate: string;
  delete_originals: boolean;
  crf: number;
  scale_half: boolean;
  include_audio: boolean;
  preserve_grain: boolean;
  color_enabled: boolean;
  color_primaries: string;
  color_transfer: string;
  color_matrix: string;
  color_range: string;
  color_rescale: boolean;
  color_metadata_only: boolean;
  image_info: ImageInfo | null;
  icc_mode: IccMode;
  icc_profile: string;
  icc_intent: string;
  jpeg_quality: number;
  qt_expanded: boolean;
  open_section: Section;
  status: ItemStatus;
  frame: number;
  total: number;
  message: string;
  /** The message as a catalogue text, shown in the page's language; null shows `message` as it is. */
  message_text: NativeText | null;
  detail: string;
  detail_open: boolean;
  /** The predicted output: where a run with the present settings would write. */
  output_path: string;
  output_name: string;
  /** The file the last successful run wrote; later setting changes move only the prediction. */
  result_path: string;
  /** What the last look found at the output name (see existing_output.ts); null before any. */
  output_look: OutputLook | null;
  thumb_path: string;
  /** What the native side did not answer for this card even when asked twice, as the card names it. */
  unanswered: string[];
  started_at: number | null;
  finished_at: number | null;
}

/** The fields a change may write; an item keeps its id. */
export type ItemPatch = Partial<Omit<DropItem, "job_id">>;

/** What each panel of a card gets: the item fields it shows, and where its changes go. */
export interface PanelProps<Item> {
  item: Item;
  /**
   * Writes the changed fields to the item that shows the panel, found by its job_id when the change
   * arrives: a change for an item no longer listed, such as a late answer, is dropped.
   */
  onchange: (patch: ItemPatch) => void;
}

const imagePresetByFormat: ReadonlyMap<string, string> = new Map([
  ["png", "image_png"],
  ["jpg", "image_jpeg"],
  ["tiff", "image_tiff"],
  ["heic", "image_heic"],
]);

/** A new item starts on the preset of its kind; a still image on the one of its own format. */
export function defaultPresetId(kind: ItemKind, label: string): string {
  switch (kind) {
    case "video":
      return "video_h264_mp4";
    case "png_sequence":
      return "png_mp4_crf20";
    case "image":
      return imagePresetByFormat.get(sourceFormatClass(label)) ?? "image_png";
    default:
      return "";
  }
}

/** A kind klarvo converts: it gets a preset, an output name and a run button. */
export function convertible(kind: ItemKind): boolean {
  return kind === "video" || kind === "png_sequence" || kind === "image";
}

/** A path that was not there, or could not be read, when it arrived: a red card with nothing to run. */
export function absent(kind: ItemKind): boolean {
  return kind === "missing" || kind === "unreadable";
}

/** What the card of a path that was not there says: the native side's words for it. */
export const ABSENT_TEXT: Partial<Record<ItemKind, string>> = { missing: "job.path_missing", unreadable: "job.path_unreadable" };

/** A random version 4 UUID, lower-case; works outside secure contexts too. */
export function uuidV4(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function newDropItem(analysis: DropAnalysis, jobId: string = uuidV4()): DropItem {
  return {
    job_id: jobId,
    path: analysis.path,
    label: analysis.label,
    kind: analysis.kind,
    png_count: analysis.png_count ?? null,
    width: analysis.width ?? null,
    height: analysis.height ?? null,
    has_audio: analysis.has_audio ?? false,
    info: null,
    luma: null,
    luma_loading: false,
    preset_id: defaultPresetId(analysis.kind, analysis.label),
    framerate: "25",
    delete_originals: false,
    crf: 20,
    scale_half: false,
    include_audio: analysis.has_audio ?? true,
    preserve_grain: false,
    color_enabled: false,
    color_primaries: "",
    color_transfer: "",
    color_matrix: "",
    color_range: "",
    color_rescale: false,
    color_metadata_only: true,
    image_info: null,
    icc_mode: "",
    icc_profile: "",
    icc_intent: "relative",
    jpeg_quality: 95,
    qt_expanded: false,
    open_section: "",
    status: "idle",
    frame: 0,
    total: analysis.png_count ?? 0,
    message: "",
    message_text: null,
    detail: "",
    detail_open: false,
    output_path: "",
    output_name: "",
    result_path: "",
    output_look: null,
    thumb_path: "",
    unanswered: [],
    started_at: null,
    finished_at: null,
  };
}

/** A queued or running job goes with the settings it had when it was queued: they stay as they are. */
export function settingsLocked(status: ItemStatus): boolean {
  return status === "queued" || status === "running";
}

/** Opening a chip's section closes any other; a second click closes it. */
export function toggledSection(current: Section, key: Section): Section {
  return current === key ? "" : key;
}

/** Whether opening `key` must fetch the video metadata first. */
export function needsVideoInfo(item: Pick<DropItem, "kind" | "info">, key: Section): boolean {
  return (key === "info" || key === "color") && item.kind === "video" && item.info === null;
}
