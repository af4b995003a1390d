// Records that come over the bridge from the native side, as JSON.
import type { NativeText } from "./texts.svelte";

/** "missing" and "unreadable": the path was not there, or could not be read, when it arrived. */
export type ItemKind = "video" | "image" | "png_sequence" | "unknown" | "missing" | "unreadable";

/** What an image job does with the ICC profile: "" keeps the source's. */
export type IccMode = "" | "assign" | "convert" | "strip";

export interface DropAnalysis {
  path: string;
  kind: ItemKind;
  label: string;
  png_count: number | null;
  width: number | null;
  height: number | null;
  has_audio: boolean | null;
}

export interface EnvCheck {
  brew: string | null;
  ffmpeg: string | null;
  ffprobe: string | null;
  ready: boolean;
}

export interface Preset {
  id: string;
  name: string;
  kind: { kind: ItemKind };
  args: string[];
  out_ext: string;
  out_suffix: string;
}

export interface IccProfile {
  name: string;
  path: string;
}

export interface VideoInfo {
  width: number | null;
  height: number | null;
  fps: string | null;
  duration_sec: number | null;
  video_codec: string | null;
  nb_frames: number | null;
  video_bitrate_kbps: number | null;
  pix_fmt: string | null;
  color_primaries: string | null;
  color_transfer: string | null;
  color_space: string | null;
  color_range: string | null;
  has_audio: boolean;
  audio_codec: string | null;
  audio_channels: number | null;
  audio_sample_rate: number | null;
  [more: string]: unknown;
}

export interface ImageInfo {
  format: string | null;
  width: number | null;
  height: number | null;
  bit_depth: string | null;
  has_alpha: boolean;
  profile: string | null;
}

export interface SystemInfo {
  cpu_count: number;
}

export interface LumaStats {
  y_min: number;
  y_max: number;
  y_avg: number;
  range_guess: string;
}

export interface ProgressEvent {
  job_id: string;
  frame: number;
  total: number;
}

export interface JobResult {
  job_id: string;
  ok: boolean;
  message: string;
  /** The message as a catalogue key with its values; older native sides leave it out. */
  text?: NativeText | null;
  output_path: string | null;
  /** The end of the tool's standard error, on a failure. */
  detail?: string | null;
}

/** Empty colour tags go as null: the source's tag is kept. */
interface ColorRequest {
  enabled: boolean;
  primaries: string | null;
  transfer: string | null;
  matrix: string | null;
  range: string | null;
  rescale_pixels: boolean;
  metadata_only: boolean;
}

export interface VideoOptions {
  crf: number;
  scale_half: boolean;
  include_audio: boolean;
  preserve_grain: boolean;
  color: ColorRequest;
}

export interface ImageOptions {
  icc_mode: IccMode;
  icc_profile: string | null;
  intent: string;
  jpeg_quality: number;
}

export interface PredictRequest {
  path: string;
  preset_id: string;
  framerate: string | null;
  video_options: VideoOptions | null;
  image_options?: ImageOptions | null;
}

/** What sits at an output name: nothing; a file klarvo wrote from this source with this preset; a file it did not; something that is no regular file. */
export type OutputState = "none" | "own" | "foreign" | "not_a_file";

export interface OutputStateRequest {
  output: string;
  source: string;
  preset_id: string;
}

export interface JobRequest extends PredictRequest {
  job_id: string;
  delete_originals: boolean;
  image_options: ImageOptions | null;
}
