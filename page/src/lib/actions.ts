import * as native from "./commands";
import { needsVideoInfo, newDropItem, toggledSection, type Section } from "./items";
import { cancelItem } from "./jobs";
import { lookForExistingOutput } from "./existing_output";
import { fileNameOf, predictRequest, progressed } from "./run";
import { sameSettings, sameSettingsTargets } from "./same_settings";
import { app, itemById, patchItem } from "./state.svelte";
import type { DropAnalysis, ProgressEvent } from "./types";

/** Delay before the analysis of the path at `index` of a dropped batch. */
const analysisDelay = (index: number) => 60 + 10 * index;

const ignoreFailure = () => {};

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
  if (item.kind === "unknown") return;
  native.getThumbnail(item.path).then((thumb) => {
    if (thumb) patchItem(id, { thumb_path: thumb });
  }, ignoreFailure);
  if (item.kind === "image") {
    native.getImageInfo(item.path).then((info) => patchItem(id, { image_info: info }), ignoreFailure);
  }
}

export function toggleSection(jobId: string, key: Section): void {
  const item = itemById(jobId);
  if (!item) return;
  patchItem(jobId, { open_section: toggledSection(item.open_section, key) });
  if (item.open_section === key && needsVideoInfo(item, key)) {
    native.getVideoInfo(item.path).then((info) => patchItem(jobId, { info }), ignoreFailure);
  }
}

export function removeItem(jobId: string): void {
  const status = itemById(jobId)?.status;
  app.items = app.items.filter((item) => item.job_id !== jobId);
  // No job may go on writing for a card that is gone.
  if (status === "running" || status === "queued") cancelItem(jobId);
}

export function clearDone(): void {
  app.items = app.items.filter((item) => item.status !== "done");
  if (!app.batch?.running) app.batch = null;
}

/** "Använd på alla": this item's preset and options on every idle item of its kind. */
export function applyToAll(jobId: string): void {
  const source = itemById(jobId);
  if (!source) return;
  for (const target of sameSettingsTargets(app.items, source)) {
    patchItem(target.job_id, sameSettings(source, target));
  }
}

export function onProgress(event: ProgressEvent): void {
  patchItem(event.job_id, progressed(event));
}

/** Brings every item's output name up to date with its current settings. */
export function refreshOutputs(): void {
  for (const item of app.items) {
    if (item.kind === "unknown") continue;
    const id = item.job_id;
    native.predictOutput(predictRequest(item)).then((outputPath) => {
      patchItem(id, { output_path: outputPath, output_name: outputPath === "" ? "" : fileNameOf(outputPath) });
      void lookForExistingOutput(id);
    }, ignoreFailure);
  }
}


export function revealOutput(outputPath: string): void {
  if (outputPath !== "") native.revealInFinder(outputPath).catch(ignoreFailure);
}

export function quickLook(path: string): void {
  native.quickLook(path).catch(ignoreFailure);
}
