// The header's and the list's values over every card (how many can run, whether any is done, which
// share an output) and the output names due. A pass over the list at every change cost a thousand-card
// drop more than a frame each time a card arrived; instead each card reports its own share when it
// changes (see watchCard), and the list-wide values are read off sets of ids.
import { untrack } from "svelte";
import { SvelteSet } from "svelte/reactivity";
import { runnable } from "./batch";
import type { DropItem } from "./items";
import { forgetOutput, refreshOutput } from "./output_names";
import { predictRequest } from "./run";
import { outputClaims, outputFile } from "./same_output";
import { app } from "./state.svelte";

/** The cards "Kör alla" would take now. */
export const runnableIds = new SvelteSet<string>();
/** The cards that are done. */
export const doneIds = new SvelteSet<string>();
/** The cards whose output is also another card's. */
export const sharedOutputIds = new SvelteSet<string>();

const claims = outputClaims(sharedOutputIds);

function keep(set: SvelteSet<string>, jobId: string, member: boolean): void {
  if (member) set.add(jobId);
  else set.delete(jobId);
}

/**
 * Keeps the list's values up to date with one card for as long as the calling component lives; each
 * value is worked out again only when a field it reads of this card changes.
 */
export function watchCard(read: () => DropItem): void {
  const jobId = untrack(read).job_id;
  $effect(() => {
    const member = runnable(read(), app.presets);
    untrack(() => keep(runnableIds, jobId, member));
  });
  $effect(() => {
    const done = read().status === "done";
    untrack(() => keep(doneIds, jobId, done));
  });
  $effect(() => {
    const file = outputFile(read());
    untrack(() => claims.claim(jobId, file));
  });
  $effect(() => {
    const item = read();
    predictRequest(item); // what the name depends on, read to be watched
    untrack(() => refreshOutput(item));
  });
  $effect(() => () => {
    runnableIds.delete(jobId);
    doneIds.delete(jobId);
    claims.release(jobId);
    forgetOutput(jobId);
  });
}
