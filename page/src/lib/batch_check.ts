// What "Kör alla" settles before anything runs: of the cards whose outputs are one file (the same
// path, or the same file through links, as the native side tells) only the first runs, and when some
// of the rest would replace files klarvo did not write it asks once: replace them, skip those, or
// run nothing.
import * as native from "./commands";
import { outputStatesNow } from "./existing_output";
import type { DropItem } from "./items";
import { mayRun } from "./list_values.svelte";
import { askAboutReplacing } from "./replace_question.svelte";
import { fileNameOf, predictedPath } from "./run";
import { app, itemById, patchItem } from "./state.svelte";
import { t } from "./texts.svelte";

const outputName = (item: DropItem) => fileNameOf(predictedPath(item));

/**
 * The cards whose output repeats an earlier card's, each with that earlier card. The cards already
 * keep apart the ones that name one path; the native side sees links too. Without its answer the
 * cards' own word stands.
 */
async function repeatedOutputs(items: DropItem[]): Promise<Map<DropItem, DropItem>> {
  const repeats = new Map<DropItem, DropItem>();
  let earlier: (number | null)[];
  try {
    earlier = await native.sameOutputs(items.map(predictedPath));
  } catch {
    return repeats;
  }
  if (!Array.isArray(earlier)) return repeats;
  items.forEach((item, i) => {
    const first = earlier[i];
    if (typeof first === "number" && items[first]) repeats.set(item, items[first]);
  });
  return repeats;
}

// Refused as the command line refuses it: the card says which card's output it would have written.
function refuseRepeat(item: DropItem, first: DropItem): void {
  const text = { key: "job.same_output", values: { source: first.label } };
  patchItem(item.job_id, { status: "error", message: t(text.key, text.values), message_text: text });
}

// A card may run but for what its last look found at its output name: the fresh look decides.
const mayRunOnceLooked = (item: DropItem) => mayRun({ ...item, output_look: null });

/** The ids of the cards "Kör alla" runs now; none when the user answers "Avbryt". */
export async function batchToRun(): Promise<string[]> {
  const cards = app.items.filter(mayRunOnceLooked);
  if (cards.length === 0) return [];
  const repeats = await repeatedOutputs(cards);
  repeats.forEach((first, item) => refuseRepeat(item, first));
  const candidates = cards.filter((item) => !repeats.has(item));
  if (candidates.length === 0) return [];
  const states = await outputStatesNow(candidates);
  const foreign = candidates.filter((_, i) => states[i] === "foreign");
  const choice = foreign.length === 0 ? "replace" : await askAboutReplacing(foreign.map(outputName));
  if (choice === "cancel") return [];
  const skipped = new Set(choice === "skip" ? foreign.map((item) => item.job_id) : []);
  // The cards as they are now: one removed, started by its own Kör or found to have a folder at its
  // output name meanwhile stays out.
  return candidates
    .map((item) => item.job_id)
    .filter((id) => {
      const now = itemById(id);
      return !skipped.has(id) && now !== undefined && mayRun(now);
    });
}
