// The header's and the list's values over every card (how many can run, whether any is done), each
// card's share of the files the cards share, and the output names due. A pass over the list at every
// change cost a thousand-card drop more than a frame each time a card arrived; instead each card
// reports its own share when it changes (see watchCard), and the list-wide values are read off sets
// of ids.
import { untrack } from "svelte";
import { SvelteSet } from "svelte/reactivity";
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

/** What a card shows of the files the cards share (see same_output.ts). */
export interface OutputShare {
  /** Another card would write the same file. */
  shared: boolean;
  /** The id of the card that keeps the file, so that this one waits; "" when none does. */
  holder: string;
}

// Each listed card's share is a state of its own, so that a change reaches that card alone: a card
// that looked itself up in one set of all shared cards was run again whenever any card joined it.
const shares = new Map<string, OutputShare>();
const noShare: OutputShare = { shared: false, holder: "" };

/** The card's share of the files the cards share; read in an effect or a component, it follows changes. */
export function shareOf(jobId: string): OutputShare {
  return shares.get(jobId) ?? noShare;
}

const claims = outputClaims((jobId, shared, holder) => {
  const share = shares.get(jobId);
  if (!share) return;
  share.shared = shared;
  share.holder = holder;
}, placeOf);

/** Whether the card may run now: it has something to do, and no other card keeps its output. */
export function mayRun(item: DropItem): boolean {
  return runnable(item, app.presets) && shareOf(item.job_id).holder === "";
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
  const share = $state({ ...noShare });
  shares.set(jobId, share);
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
    // A card that moved to another run of the list is watched anew there; its new share stays.
    if (shares.get(jobId) === share) shares.delete(jobId);
    forgetOutput(jobId);
  });
}
