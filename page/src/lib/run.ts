import { roundHalfUp } from "./rounding";
import type { DropItem, ItemPatch, ItemStatus } from "./items";
import { formatNumber, lookup, t, type NativeText } from "./texts.svelte";
import type { ImageOptions, JobRequest, JobResult, PredictRequest, ProgressEvent, VideoOptions } from "./types";

export function percentage(frame: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, roundHalfUp((frame / total) * 100));
}

export function progressText(frame: number, total: number): string {
  return total > 0 ? t("page.run.progress", { frame, total, percent: percentage(frame, total) }) : t("page.run.progress_frames", { frame });
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local time of day, HH:MM:SS. */
export function clockText(stamp: number | null): string {
  if (stamp === null) return "";
  const t = new Date(stamp);
  return `${pad2(t.getHours())}:${pad2(t.getMinutes())}:${pad2(t.getSeconds())}`;
}

/** "1,5 s" under a minute, "2 m 5 s" above. */
export function elapsedText(start: number | null, end: number | null): string {
  if (start === null || end === null) return "";
  const s = (end - start) / 1000;
  if (s < 60) return t("page.run.seconds", { s: formatNumber(s, 1) });
  return t("page.run.minutes", { m: Math.floor(s / 60), s: roundHalfUp(s % 60) });
}

export function runButtonText(status: ItemStatus): string {
  if (status === "queued") return t("page.run.queued");
  if (status === "running") return t("page.run.running");
  if (status === "done") return t("page.run.again");
  return t("page.run.run");
}

/** What a cancelled job answers, and what a job cancelled before it started shows the same way. */
export const CANCELLED = "avbruten";
const CANCELLED_TEXT: NativeText = { key: "page.run.cancelled" };

/** Whether a job's answer says it was cancelled, in whichever language the native side wrote it. */
export function isCancelled(result: Pick<JobResult, "message" | "text">): boolean {
  return result.text?.key === "job.stopped" || result.message === CANCELLED || result.message === lookup("en", "job.stopped");
}

export function runQueued(): ItemPatch {
  return { status: "queued", message: "", message_text: null, detail: "", detail_open: false };
}

export function cancelledBeforeStart(): ItemPatch {
  return { status: "error", message: CANCELLED, message_text: CANCELLED_TEXT };
}

export function runStarted(now: number): ItemPatch {
  return {
    status: "running",
    frame: 0,
    message: "",
    message_text: null,
    detail: "",
    detail_open: false,
    result_path: "",
    started_at: now,
    finished_at: null,
  };
}

/** The file a run with the present settings writes: predict_output's answer, or an image's name beside its source. */
export function predictedPath(item: Pick<DropItem, "path" | "output_path" | "output_name">): string {
  if (item.output_path !== "" || item.output_name === "") return item.output_path;
  return item.path.slice(0, item.path.lastIndexOf("/") + 1) + item.output_name;
}

type FinishingItem = Pick<DropItem, "total" | "path" | "output_path" | "output_name">;

export function runFinished(item: FinishingItem, result: JobResult, now: number): ItemPatch {
  const patch: ItemPatch = {
    status: result.ok ? "done" : "error",
    finished_at: now,
    message: result.message,
    message_text: result.text ?? null,
    detail: result.ok ? "" : (result.detail ?? ""),
  };
  if (result.ok && item.total > 0) patch.frame = item.total;
  // The settings are locked while the job runs, so the prediction still names what it wrote.
  if (result.ok) patch.result_path = result.output_path || predictedPath(item);
  return patch;
}

export function progressed(event: ProgressEvent): ItemPatch {
  return event.total > 0 ? { frame: event.frame, total: event.total } : { frame: event.frame };
}

/** The file name part of a predicted output path. */
export function fileNameOf(outputPath: string): string {
  return outputPath.slice(outputPath.lastIndexOf("/") + 1) || outputPath;
}

const orNull = (text: string) => (text === "" ? null : text);

function videoOptions(item: DropItem): VideoOptions | null {
  if (item.kind !== "video") return null;
  return {
    crf: item.crf,
    scale_half: item.scale_half,
    include_audio: item.include_audio,
    preserve_grain: item.preserve_grain,
    color: {
      enabled: item.color_enabled,
      primaries: orNull(item.color_primaries),
      transfer: orNull(item.color_transfer),
      matrix: orNull(item.color_matrix),
      range: orNull(item.color_range),
      rescale_pixels: item.color_rescale,
      metadata_only: item.color_metadata_only,
    },
  };
}

function imageOptions(item: DropItem): ImageOptions | null {
  if (item.kind !== "image") return null;
  return {
    icc_mode: item.icc_mode,
    icc_profile: orNull(item.icc_profile),
    intent: item.icc_intent,
    jpeg_quality: item.jpeg_quality,
  };
}

const framerateOf = (item: DropItem) => (item.kind === "png_sequence" ? item.framerate : null);

export function predictRequest(item: DropItem): PredictRequest {
  return {
    path: item.path,
    preset_id: item.preset_id,
    framerate: framerateOf(item),
    video_options: videoOptions(item),
    // Image options name only an image's output; the other kinds' requests leave them out.
    ...(item.kind === "image" ? { image_options: imageOptions(item) } : {}),
  };
}

export function runRequest(item: DropItem): JobRequest {
  return {
    job_id: item.job_id,
    path: item.path,
    preset_id: item.preset_id,
    framerate: framerateOf(item),
    delete_originals: item.delete_originals,
    video_options: videoOptions(item),
    image_options: imageOptions(item),
  };
}
