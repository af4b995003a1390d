// Output names are the native side's (predict_outputs). A card is asked about when it arrives and when
// one of its own naming fields changes, every card when the preset list changes, and all that are due
// at one moment go in one call: asking every card on every change of the list grew with the square
// of the cards.
import * as native from "./commands";
import { lookForExistingOutput } from "./existing_output";
import { markAnswered, markUnanswered } from "./unanswered";
import { fileNameOf, predictRequest } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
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
    const req = predictRequest(item);
    const key = JSON.stringify(req);
    if (asked.get(item.job_id) === key) continue;
    asked.set(item.job_id, key);
    due.push({ jobId: item.job_id, key, req });
  }
  for (const jobId of asked.keys()) if (!listed.has(jobId)) asked.delete(jobId);
  return due;
}

// An answer is taken only while the card still has the settings it was asked for.
const stillAsked = (one: Due) => asked.get(one.jobId) === one.key && itemById(one.jobId) !== undefined;

async function predictChunk(chunk: Due[]): Promise<void> {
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
    void lookForExistingOutput(one.jobId);
  });
}

/** Asks for the output names that are missing or stale, and only those. */
export function refreshOutputs(): void {
  const due = dueItems();
  for (let start = 0; start < due.length; start += requestsPerCall) {
    void predictChunk(due.slice(start, start + requestsPerCall));
  }
}
