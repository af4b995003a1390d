// The header's and the list's values over every card (how many can run, whether any is done, which
// share an output and which of those wait) and the output names due. A pass over the list at every
// change cost a thousand-card drop more than a frame each time a card arrived; instead each card
// reports its own share when it changes (see watchCard), and the list-wide values are read off sets
// of ids.
import { untrack } from "svelte";
import { SvelteMap, SvelteSet } from "svelte/reactivity";
import { runnable } from "./batch";
import { settingsLocked, type DropItem } from "./items";
import { forgetOutput, refreshOutput } from "./output_names";
import { predictRequest } from "./run";
import { outputClaims, outputFile } from "./same_output";
import { app, placeOf } from "./state.svelte";

/** The cards "Kör alla" would take now. */
export const runnableIds = new SvelteSet<string>();
/** The cards that are done. */
export const doneIds = new SvelteSet<string>();
/** The cards whose output is also another card's. */
export const sharedOutputIds = new SvelteSet<string>();
/** The cards whose output another card keeps (see same_output.ts), each with that card's id. */
export const heldBackIds = new SvelteMap<string, string>();

const claims = outputClaims({ shared: sharedOutputIds, heldBack: heldBackIds }, placeOf);

/** Whether the card may run now: it has something to do, and no other card keeps its output. */
export function mayRun(item: DropItem): boolean {
  return runnable(item, app.presets) && !heldBackIds.has(item.job_id);
}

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
    const member = mayRun(read());
    untrack(() => keep(runnableIds, jobId, member));
  });
  $effect(() => {
    const done = read().status === "done";
    untrack(() => keep(doneIds, jobId, done));
  });
  $effect(() => {
    const item = read();
    const file = outputFile(item);
    const busy = settingsLocked(item.status);
    untrack(() => claims.claim(jobId, file, busy));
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
