// Output names are the native side's (predict_outputs). A card is asked about when it arrives and when
// one of its own naming fields changes (each card watches its own, see list_values.svelte.ts), every
// card when the preset list changes, and all that are due at one moment go in one call: asking
// every card on every change of the list grew with the square of the cards.
import { arrive } from "./arrivals";
import * as native from "./commands";
import { lookForExistingOutput } from "./existing_output";
import { markAnswered, markUnanswered } from "./unanswered";
import { fileNameOf, predictRequest } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
import { convertible, type DropItem } from "./items";
import type { PredictRequest } from "./types";

/** Requests per call, well within the bridge's limit on a request body. */
const requestsPerCall = 250;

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

// Answers for another preset list say nothing of this one.
function forgetOtherPresets(): void {
  const presets = app.presets.map((preset) => preset.id).join("\u0001");
  if (presets === askedForPresets) return;
  asked.clear();
  askedForPresets = presets;
}

function dueOf(item: DropItem): Due | null {
  if (!convertible(item.kind)) return null;
  const req = predictRequest(item);
  const key = JSON.stringify(req);
  const before = asked.get(item.job_id);
  if (before === key) return null;
  asked.set(item.job_id, key);
  return { jobId: item.job_id, key, req, arriving: before === undefined };
}

function dueItems(): Due[] {
  forgetOtherPresets();
  const due: Due[] = [];
  const listed = new Set<string>();
  for (const item of app.items) {
    listed.add(item.job_id);
    const one = dueOf(item);
    if (one) due.push(one);
  }
  for (const jobId of asked.keys()) if (!listed.has(jobId)) asked.delete(jobId);
  return due;
}

// An answer is taken only while the card still has the settings it was asked for.
const stillAsked = (one: Due) => asked.get(one.jobId) === one.key && itemById(one.jobId) !== undefined;

// The answers reach their cards through the arrival queue like every other answer of a drop: a call
// answers up to 250 cards, and patched in one go they held the page for longer than a frame.
async function predictChunk(chunk: Due[]): Promise<void> {
  if (chunk.length === 0) return;
  let paths: string[];
  try {
    paths = await native.predictOutputs(chunk.map((one) => one.req));
  } catch {
    for (const one of chunk.filter(stillAsked)) {
      asked.delete(one.jobId); // the next change asks again
      arrive(() => markUnanswered(one.jobId, "filnamn"));
    }
    return;
  }
  const taken = chunk.map(() => false);
  chunk.forEach((one, i) => arrive(() => (taken[i] = takeAnswer(one, paths[i] ?? ""))));
  // Once the last is in, all the names look for a file already there together, in one call.
  arrive(() => chunk.forEach((one, i) => taken[i] && lookForExistingOutput(one.jobId)));
}

function takeAnswer(one: Due, outputPath: string): boolean {
  if (!stillAsked(one)) return false;
  markAnswered(one.jobId, "filnamn");
  patchItem(one.jobId, { output_path: outputPath, output_name: outputPath === "" ? "" : fileNameOf(outputPath) });
  return true;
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

/** Asks for the output names that are missing or stale, and only those, of every card. */
export function refreshOutputs(): void {
  waiting.push(...dueItems());
  void sendWaiting();
}

let sendSoon = false;

/**
 * Asks for one card's output name if it is missing or stale. The cards of one render ask one by one,
 * so the call leaves once they all have: at the end of the task.
 */
export function refreshOutput(item: DropItem): void {
  forgetOtherPresets();
  const one = dueOf(item);
  if (!one) return;
  waiting.push(one);
  if (sendSoon) return;
  sendSoon = true;
  queueMicrotask(() => {
    sendSoon = false;
    void sendWaiting();
  });
}

/**
 * A card that left the list: an answer still under way for it is dropped. A card that only moved to
 * another run of the list (see list_chunks.ts) is still listed once the move is done, and keeps what
 * it was asked.
 */
export function forgetOutput(jobId: string): void {
  queueMicrotask(() => {
    if (!itemById(jobId)) asked.delete(jobId);
  });
}
