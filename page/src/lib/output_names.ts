// Output names are the native side's (predict_outputs). A card is asked about when it arrives and when
// one of its own naming fields changes, every card when the preset list changes, and all that are due
// at one moment go in one call: asking every card on every change of the list grew with the square
// of the cards.
import * as native from "./commands";
import { lookForExistingOutput } from "./existing_output";
import { markAnswered, markUnanswered } from "./unanswered";
import { perItem } from "./item_memo.svelte";
import { fileNameOf, namingText, predictRequest } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
import type { DropItem } from "./items";
import type { PredictRequest } from "./types";

/** Requests per call, well within the bridge's limit on a request body. */
const requestsPerCall = 250;

// Kept per card, so that a change of one card does not build every card's request again.
const requestKey = perItem((item: DropItem) => JSON.stringify(predictRequest(item)));

/** A card's naming text, kept per card: what the page watches to know when names are due. */
export const keptNamingText = perItem(namingText);

// For each card, the request whose answer it holds or awaits.
const asked = new Map<string, string>();
let askedForPresets = "";

interface Due {
  jobId: string;
  key: string;
  req: PredictRequest;
  /** A card asked about for the first time, rather than one whose settings changed. */
  arriving: boolean;
}

function dueItems(): Due[] {
  const presets = app.presets.map((preset) => preset.id).join("\u0001");
  if (presets !== askedForPresets) {
    asked.clear();
    askedForPresets = presets;
  }
  const due: Due[] = [];
  const listed = new Set<string>();
  for (const item of app.items) {
    listed.add(item.job_id);
    if (item.kind === "unknown") continue;
    const key = requestKey(item);
    const before = asked.get(item.job_id);
    if (before === key) continue;
    asked.set(item.job_id, key);
    due.push({ jobId: item.job_id, key, req: predictRequest(item), arriving: before === undefined });
  }
  for (const jobId of asked.keys()) if (!listed.has(jobId)) asked.delete(jobId);
  return due;
}

// An answer is taken only while the card still has the settings it was asked for.
const stillAsked = (one: Due) => asked.get(one.jobId) === one.key && itemById(one.jobId) !== undefined;

async function predictChunk(chunk: Due[]): Promise<void> {
  if (chunk.length === 0) return;
  let paths: string[];
  try {
    paths = await native.predictOutputs(chunk.map((one) => one.req));
  } catch {
    for (const one of chunk.filter(stillAsked)) {
      asked.delete(one.jobId); // the next change asks again
      markUnanswered(one.jobId, "filnamn");
    }
    return;
  }
  chunk.forEach((one, i) => {
    if (!stillAsked(one)) return;
    const outputPath = paths[i] ?? "";
    markAnswered(one.jobId, "filnamn");
    patchItem(one.jobId, { output_path: outputPath, output_name: outputPath === "" ? "" : fileNameOf(outputPath) });
    lookForExistingOutput(one.jobId);
  });
}

/** While a drop is still being analysed, its cards' names are asked for this many at a time. */
export const namesPerCallDuringADrop = 10;

// One call at a time: what falls due while it is under way goes together in the next. Cards of a
// drop arrive one by one, each answered faster than the next arrives, so while analyses are under
// way their names wait for a few more cards, and the last of the drop sends what is left. A
// changed setting is never kept waiting.
let waiting: Due[] = [];
let predicting = false;

const timeToSend = () =>
  app.analysing === 0 || waiting.length >= namesPerCallDuringADrop || waiting.some((one) => !one.arriving);

async function sendWaiting(): Promise<void> {
  if (predicting || waiting.length === 0 || !timeToSend()) return;
  predicting = true;
  const chunk = waiting.slice(0, requestsPerCall);
  waiting = waiting.slice(requestsPerCall);
  await predictChunk(chunk.filter(stillAsked));
  predicting = false;
  void sendWaiting();
}

/** Asks for the output names that are missing or stale, and only those. */
export function refreshOutputs(): void {
  waiting.push(...dueItems());
  void sendWaiting();
}
