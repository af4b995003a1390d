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

/** Asks whether a file already sits at the item's output name; an answer for a name since changed is dropped. */
export async function lookForExistingOutput(jobId: string): Promise<void> {
  const item = itemById(jobId);
  const output = item ? predictedPath(item) : "";
  if (output === "") {
    patchItem(jobId, { existing_output: "" });
    return;
  }
  let exists: boolean;
  try {
    exists = await native.outputExists(output);
  } catch {
    return; // the command always answers; only a broken transport lands here
  }
  const now = itemById(jobId);
  if (now && predictedPath(now) === output) patchItem(jobId, { existing_output: exists ? output : "" });
}

/** After a run wrote `written`, the other cards that would write there now find a file. */
export function lookAgainAt(written: string): void {
  for (const item of app.items) {
    if (written !== "" && predictedPath(item) === written) void lookForExistingOutput(item.job_id);
  }
}
