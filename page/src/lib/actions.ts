import * as native from "./commands";
import { applyColorRules } from "./color";
import { imageOutputName } from "./image";
import { needsVideoInfo, newDropItem, toggledSection, type DropItem, type Section } from "./items";
import { applyProgress, fileNameOf, finishRun, predictRequest, runRequest, startRun } from "./run";
import { app, itemById } from "./state.svelte";
import type { DropAnalysis, JobResult, ProgressEvent } from "./types";

/** Delay before the analysis of the path at `index` of a dropped batch. */
export const analysisDelay = (index: number) => 60 + 10 * index;

export function dropPaths(paths: string[]): void {
  app.pending.push(...paths);
  takePending();
}

function takePending(): void {
  if (app.pending.length === 0) return;
  const batch = app.pending;
  app.pending = [];
  app.analysing += batch.length;
  batch.forEach((path, i) => setTimeout(() => void analyse(path), analysisDelay(i)));
}

async function analyse(path: string): Promise<void> {
  let analysis: DropAnalysis;
  try {
    analysis = await native.analyzePath(path);
  } catch {
    // The command always answers; only a broken transport lands here. Do not leave the zone counting.
    app.analysing -= 1;
    return;
  }
  app.analysing -= 1;
  const item = newDropItem(analysis);
  app.items.push(item);
  const id = item.job_id;
  if (item.kind === "video" || item.kind === "png_sequence" || item.kind === "image") {
    native.getThumbnail(item.path).then(
      (thumb) => {
        const target = itemById(id);
        if (target && thumb) target.thumb_path = thumb;
      },
      () => {},
    );
  }
  if (item.kind === "image") {
    native.getImageInfo(item.path).then(
      (info) => {
        const target = itemById(id);
        if (target) target.image_info = info;
      },
      () => {},
    );
  }
}

export function toggleSection(jobId: string, key: Section): void {
  const item = itemById(jobId);
  if (!item) return;
  item.open_section = toggledSection(item.open_section, key);
  if (item.open_section === key && needsVideoInfo(item, key)) {
    native.getVideoInfo(item.path).then(
      (info) => {
        const target = itemById(jobId);
        if (target) target.info = info;
      },
      () => {},
    );
  }
}

/** Writes a panel's change to the item that has `jobId` now; a removed item takes nothing. */
export function patchItem(jobId: string, patch: Partial<DropItem>): void {
  const item = itemById(jobId);
  if (item) Object.assign(item, patch);
}

export function removeItem(jobId: string): void {
  app.items = app.items.filter((item) => item.job_id !== jobId);
}

export function clearDone(): void {
  app.items = app.items.filter((item) => item.status !== "done");
}

export async function runItem(jobId: string): Promise<void> {
  const item = itemById(jobId);
  if (!item || item.status === "running") return;
  applyColorRules(item);
  startRun(item, Date.now());
  let result: JobResult;
  try {
    result = await native.runJob(runRequest(item));
  } catch (failure) {
    // run_job answers every request; a transport failure must still end the run, not leave it spinning.
    result = { job_id: jobId, ok: false, message: String(failure), output_path: null };
  }
  const target = itemById(jobId);
  if (target) finishRun(target, result, Date.now());
}

export function onProgress(event: ProgressEvent): void {
  const item = itemById(event.job_id);
  if (item) applyProgress(item, event);
}

/** Brings every item's output name up to date with its current settings. */
export function refreshOutputs(): void {
  for (const item of app.items) {
    if (item.kind === "unknown") continue;
    if (item.kind === "image") {
      item.output_name = imageOutputName(app.presets, item);
      item.output_path = "";
      continue;
    }
    const id = item.job_id;
    native.predictOutput(predictRequest(item)).then(
      (outputPath) => {
        const target = itemById(id);
        if (!target) return;
        target.output_path = outputPath;
        target.output_name = outputPath === "" ? "" : fileNameOf(outputPath);
      },
      () => {},
    );
  }
}

export function revealOutput(outputPath: string): void {
  if (outputPath !== "") native.revealInFinder(outputPath).catch(() => {});
}

export function quickLook(path: string): void {
  native.quickLook(path).catch(() => {});
}
