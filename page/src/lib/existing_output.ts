// A run writes its output whatever is there, as the user asked; the card says beforehand when that
// replaces a file someone else made. What this card wrote itself is replaced without a note.
import * as native from "./commands";
import type { DropItem } from "./items";
import { predictedPath } from "./run";
import { app, itemById, patchItem } from "./state.svelte";

type ExistingFields = Pick<DropItem, "path" | "output_path" | "output_name" | "existing_output" | "written_outputs">;

/** Whether a run would replace a file at the card's output name that this card did not write. */
export function replacesOthersFile(item: ExistingFields): boolean {
  const output = predictedPath(item);
  return output !== "" && item.existing_output === output && !item.written_outputs.includes(output);
}

interface Look {
  jobId: string;
  output: string;
}

// The looks asked for in one turn go in one outputs_exist call, and one call is under way at a time.
let waiting: Look[] = [];
let looking = false;

async function lookAt(looks: Look[]): Promise<void> {
  let found: boolean[];
  try {
    found = await native.outputsExist(looks.map((look) => look.output));
  } catch {
    return; // the command always answers; only a broken transport lands here
  }
  looks.forEach(({ jobId, output }, i) => {
    const now = itemById(jobId);
    if (now && predictedPath(now) === output) patchItem(jobId, { existing_output: found[i] ? output : "" });
  });
}

async function lookAtWaiting(): Promise<void> {
  if (looking) return;
  looking = true;
  await Promise.resolve(); // the rest of this turn's looks join
  while (waiting.length > 0) await lookAt(waiting.splice(0, 250));
  looking = false;
}

/** Asks whether a file already sits at the item's output name; an answer for a name since changed is dropped. */
export function lookForExistingOutput(jobId: string): void {
  const item = itemById(jobId);
  const output = item ? predictedPath(item) : "";
  if (output === "") {
    patchItem(jobId, { existing_output: "" });
    return;
  }
  waiting.push({ jobId, output });
  void lookAtWaiting();
}

/** After a run wrote `written`, the other cards that would write there now find a file. */
export function lookAgainAt(written: string): void {
  for (const item of app.items) {
    if (written !== "" && predictedPath(item) === written) lookForExistingOutput(item.job_id);
  }
}
