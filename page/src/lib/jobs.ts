// Starting, queueing and cancelling jobs. A "Kör" click starts its job at once; "Kör alla" puts every
// runnable item in a queue on the page, from which at most `app.concurrency` jobs run at a time.
import { batchCounts, defaultConcurrency, type Batch, type Outcome } from "./batch";
import { inWindow } from "./bridge";
import * as native from "./commands";
import { batchToRun } from "./batch_check";
import { lookAgainAt } from "./existing_output";
import { shareOf } from "./list_values.svelte";
import { cancelledBeforeStart, isCancelled, runFinished, runQueued, runRequest, runStarted } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
import { refusalMessage } from "./refusal";
import type { JobResult } from "./types";

const ignoreFailure = () => {};

// The jobs the queue started and has not heard the end of; a single "Kör" is not among them.
const fromQueue = new Set<string>();

/** Runs one job with the item's settings as they are now, and writes its end to the item. */
async function runNow(jobId: string): Promise<JobResult | null> {
  const item = itemById(jobId);
  if (!item) return null;
  patchItem(jobId, runStarted(Date.now()));
  let result: JobResult;
  try {
    result = await native.runJob(runRequest(item));
  } catch (failure) {
    // run_job answers every request; a transport failure must still end the run, not leave it spinning.
    result = { job_id: jobId, ok: false, ...refusalMessage(failure), output_path: null };
  }
  const target = itemById(jobId);
  if (target) {
    patchItem(jobId, runFinished(target, result, Date.now()));
    if (result.ok) lookAgainAt(target.result_path);
  }
  return result;
}

/**
 * The run button: starts at once, outside the queue. A card whose output another card keeps does
 * not run (its button is disabled; this holds for any other way in too).
 */
export async function runItem(jobId: string): Promise<void> {
  const status = itemById(jobId)?.status;
  if (status === undefined || status === "running" || status === "queued" || shareOf(jobId).holder !== "") return;
  await runNow(jobId);
}

// While "Kör alla" looks at the outputs or waits for an answer, another press does nothing.
let preparing = false;

/**
 * "Kör alla": queues every item that may run; a batch that still runs takes them in as well. What
 * runs is settled first (see batch_check.ts), so that no two jobs write one file and no file klarvo
 * did not write is replaced without a question.
 */
export async function runAll(): Promise<void> {
  if (preparing) return;
  preparing = true;
  try {
    queueBatch(await batchToRun());
  } finally {
    preparing = false;
  }
}

function queueBatch(ids: string[]): void {
  if (ids.length === 0) return;
  if (app.batch?.running) joinBatch(app.batch, ids);
  else app.batch = { ids, outcomes: {}, running: true };
  for (const id of ids) patchItem(id, runQueued());
  app.queue.push(...ids);
  pump();
}

// A failed item of the running batch that is queued again counts once, by its new end.
function joinBatch(batch: Batch, ids: string[]): void {
  for (const id of ids) {
    delete batch.outcomes[id];
    if (!batch.ids.includes(id)) batch.ids.push(id);
  }
}

/** Starts queued jobs while places are free; once nothing runs or waits, the batch has ended. */
function pump(): void {
  while (fromQueue.size < app.concurrency && app.queue.length > 0) {
    const id = app.queue.shift()!;
    if (itemById(id)?.status !== "queued") continue;
    fromQueue.add(id);
    void runNow(id).then((result) => {
      fromQueue.delete(id);
      batchJobEnded(id, outcomeOf(result));
      pump();
    });
  }
  if (fromQueue.size === 0 && app.queue.length === 0 && app.batch?.running) batchEnded();
}

function outcomeOf(result: JobResult | null): Outcome {
  if (result?.ok) return "done";
  return result && isCancelled(result) ? "cancelled" : "failed";
}

/** Counts a job's end in the batch; the job of a card removed meanwhile leaves the batch instead. */
function batchJobEnded(jobId: string, outcome: Outcome): void {
  if (!app.batch) return;
  if (itemById(jobId)) app.batch.outcomes[jobId] = outcome;
  else app.batch.ids = app.batch.ids.filter((id) => id !== jobId);
}

function batchEnded(): void {
  if (!app.batch) return;
  app.batch.running = false;
  const { done, failed } = batchCounts(app.batch);
  // The window tells the desktop; a browser shows the summary and nothing more. A stopped job is
  // the user's own doing, not a failure to be told of.
  if (inWindow) native.notifyBatchDone(done, failed).catch(ignoreFailure);
}

/** Another number of jobs at once; a larger one starts waiting jobs right away. */
export function setConcurrency(n: number): void {
  app.concurrency = Math.max(1, n);
  pump();
}

/** Takes the machine's default for the number of jobs at once, half its processors. */
export async function loadConcurrency(): Promise<void> {
  try {
    setConcurrency(defaultConcurrency((await native.getSystemInfo()).cpu_count));
  } catch {
    // Without an answer the queue runs one job at a time.
  }
}

/**
 * "Avbryt", and a removed card: a queued job leaves the queue and never starts; a running one is
 * stopped by the native side, whose run_job then answers "avbruten".
 */
export function cancelItem(jobId: string): void {
  if (app.queue.includes(jobId)) {
    app.queue = app.queue.filter((id) => id !== jobId);
    patchItem(jobId, cancelledBeforeStart());
    batchJobEnded(jobId, "cancelled");
    pump();
    return;
  }
  native.cancelJob(jobId).catch(ignoreFailure);
}
