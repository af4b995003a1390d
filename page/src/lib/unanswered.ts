import { itemById, patchItem } from "./state.svelte";

/** Notes on the card that `what` (its word for the missing fact) could not be had. */
export function markUnanswered(jobId: string, what: string): void {
  const item = itemById(jobId);
  if (item && !item.unanswered.includes(what)) patchItem(jobId, { unanswered: [...item.unanswered, what] });
}

/** Takes the note back once `what` has been answered after all. */
export function markAnswered(jobId: string, what: string): void {
  const item = itemById(jobId);
  if (item?.unanswered.includes(what)) patchItem(jobId, { unanswered: item.unanswered.filter((w) => w !== what) });
}
