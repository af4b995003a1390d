// Looking at what sits at the cards' output names (output_states; see output_state.ts for what the
// answers mean to a card). The looks asked for together go in one call.
import * as native from "./commands";
import type { DropItem } from "./items";
import { outputNotAFile, outputState, replacesOthersFile } from "./output_state";
import { predictedPath } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
import type { OutputState, OutputStateRequest } from "./types";

interface Look {
  jobId: string;
  req: OutputStateRequest;
}

const lookOf = (item: DropItem): Look => ({
  jobId: item.job_id,
  req: { output: predictedPath(item), source: item.path, preset_id: item.preset_id },
});

/** Looks per call, well within the bridge's limit on a request body. */
const looksPerCall = 250;

// Writes each answer to its card while the card still has the name and preset it was asked about;
// answers null for the looks when the call failed.
async function lookAt(looks: Look[]): Promise<(OutputState | null)[]> {
  let states: OutputState[];
  try {
    states = await native.outputStates(looks.map((look) => look.req));
  } catch {
    return looks.map(() => null); // the command always answers; only a broken transport lands here
  }
  if (!Array.isArray(states)) return looks.map(() => null);
  return looks.map(({ jobId, req }, i) => {
    const state = states[i] ?? null;
    const now = itemById(jobId);
    if (state !== null && now && predictedPath(now) === req.output && now.preset_id === req.preset_id) {
      patchItem(jobId, { output_look: { output: req.output, preset_id: req.preset_id, state } });
    }
    return state;
  });
}

// The looks asked for in one turn go in one call, and one call is under way at a time.
let waiting: Look[] = [];
let looking = false;

async function lookAtWaiting(): Promise<void> {
  if (looking) return;
  looking = true;
  await Promise.resolve(); // the rest of this turn's looks join
  while (waiting.length > 0) await lookAt(waiting.splice(0, looksPerCall));
  looking = false;
}

/** Asks what sits at the item's output name; an answer for a name since changed is dropped. */
export function lookForExistingOutput(jobId: string): void {
  const item = itemById(jobId);
  if (!item || predictedPath(item) === "") return;
  waiting.push(lookOf(item));
  void lookAtWaiting();
}

/** After a run wrote `written`, the cards that would write there look again: the file is there now. */
export function lookAgainAt(written: string): void {
  if (written === "") return;
  for (const item of app.items) {
    if (predictedPath(item) === written) lookForExistingOutput(item.job_id);
  }
}

/**
 * The cards with a note at their output name look again, all in one call: a folder moved away or a
 * file deleted in another program while klarvo was not in front is seen once it is.
 */
export function lookAgainAtNoted(): void {
  for (const item of app.items) {
    if (replacesOthersFile(item) || outputNotAFile(item)) lookForExistingOutput(item.job_id);
  }
}

/**
 * What sits at each item's output name now, asked afresh in as few calls as the looks take; the
 * cards show the answers too. Where the native side could not be asked, the card's last look stands.
 */
export async function outputStatesNow(items: readonly DropItem[]): Promise<OutputState[]> {
  const looks = items.map(lookOf);
  const states: OutputState[] = [];
  for (let start = 0; start < looks.length; start += looksPerCall) {
    const answers = await lookAt(looks.slice(start, start + looksPerCall));
    answers.forEach((state, i) => states.push(state ?? outputState(items[start + i])));
  }
  return states;
}
