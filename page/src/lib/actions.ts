import { arrive } from "./arrivals";
import * as native from "./commands";
import { convertible, needsVideoInfo, newDropItem, toggledSection, type Section } from "./items";
import { cancelItem } from "./jobs";
import type { DropItem } from "./items";
import { progressed } from "./run";
import { markUnanswered } from "./unanswered";
import { sameSettings, sameSettingsTargets } from "./same_settings";
import { app, itemById, patchItem } from "./state.svelte";
import { thumbnailPixels } from "./thumbnail_size";
import type { DropAnalysis, ProgressEvent } from "./types";

const ignoreFailure = () => {};

// Where each dropped path stands in the order of the drops, so that cards, which arrive as their
// analyses finish, are listed in the order they were dropped.
const dropOrder = new Map<string, number>();
let dropped = 0;

export function dropPaths(paths: string[]): void {
  app.pending.push(...paths);
  takePending();
}

function takePending(): void {
  if (app.pending.length === 0) return;
  const batch = app.pending;
  app.pending = [];
  app.analysing += batch.length;
  for (const path of batch) void analyse(path, (dropped += 1));
}

// Answers come back nearly in the order they were asked, so the place is sought from the end.
function listInDropOrder(item: DropItem, place: number): void {
  dropOrder.set(item.job_id, place);
  let after = app.items.length;
  while (after > 0 && (dropOrder.get(app.items[after - 1].job_id) ?? 0) > place) after -= 1;
  if (after === app.items.length) app.items.push(item);
  else app.items.splice(after, 0, item);
}

const baseName = (path: string) => path.replace(/\/+$/, "").split("/").pop() || path;

// A path whose analysis got no answer even on its second try still gets its card, saying so.
function unanalysed(path: string): DropAnalysis {
  return { path, kind: "unknown", label: baseName(path), png_count: null, width: null, height: null, has_audio: null };
}

async function analyse(path: string, place: number): Promise<void> {
  let analysis: DropAnalysis;
  let answered = true;
  try {
    analysis = await native.analyzePath(path);
  } catch {
    analysis = unanalysed(path);
    answered = false;
  }
  // The count goes down as the card is shown, so the two never disagree.
  arrive(() => {
    app.analysing -= 1;
    listCard(analysis, answered, place);
  });
}

function listCard(analysis: DropAnalysis, answered: boolean, place: number): void {
  const item = newDropItem(analysis);
  if (!answered) item.unanswered = ["analys"];
  listInDropOrder(item, place);
  const id = item.job_id;
  // A path that was not there, or not readable, has nothing to show either.
  if (!convertible(item.kind)) return;
  const size = thumbnailPixels(globalThis.devicePixelRatio ?? 1);
  native.getThumbnail(item.path, size).then(
    (thumb) => {
      if (thumb) arrive(() => patchItem(id, { thumb_path: thumb }));
    },
    () => arrive(() => markUnanswered(id, "miniatyr")),
  );
  if (item.kind === "image") {
    native.getImageInfo(item.path).then(
      (info) => arrive(() => patchItem(id, { image_info: info })),
      () => arrive(() => markUnanswered(id, "bildfakta")),
    );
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

export { refreshOutputs } from "./output_names";

export function revealOutput(outputPath: string): void {
  if (outputPath !== "") native.revealInFinder(outputPath).catch(ignoreFailure);
}

export function quickLook(path: string): void {
  native.quickLook(path).catch(ignoreFailure);
}
