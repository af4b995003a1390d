// What sits at a card's output name, as the native side answers it (output_states): nothing, a file
// klarvo wrote from this source with this preset, someone else's file, or something that is no file
// at all. A run replaces a file as the user asked; the card says beforehand when that file is someone
// else's, and "Kör alla" asks once for all of them (see jobs.ts). A folder at the name keeps the card
// from running.
import type { DropItem } from "./items";
import { predictedPath } from "./run";
import type { OutputState } from "./types";

type LookFields = Pick<DropItem, "path" | "preset_id" | "output_path" | "output_name" | "output_look">;

/** What sits at the card's output name now; "none" until a look at its present name has answered. */
export function outputState(item: LookFields): OutputState {
  const look = item.output_look;
  const output = predictedPath(item);
  if (look === null || output === "" || look.output !== output || look.preset_id !== item.preset_id) return "none";
  return look.state;
}

/** Whether a run would replace a file at the card's output name that klarvo did not write for it. */
export function replacesOthersFile(item: LookFields): boolean {
  return outputState(item) === "foreign";
}

/** Whether a folder (or anything else that is no file) has the card's output name: nothing can run. */
export function outputNotAFile(item: LookFields): boolean {
  return outputState(item) === "not_a_file";
}
