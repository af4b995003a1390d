// The list shows its cards in runs of `chunkSize`, each run a keyed block of its own. One block over
// the whole list compared every card whenever one arrived (some 6 ms a card with a thousand listed);
// a card that arrives at the end now touches only the last run.

export const chunkSize = 50;

export const chunkCount = (length: number): number => Math.ceil(length / chunkSize);

/**
 * The cards of run `k`. They are read one place at a time, up to the first empty one, so that a run
 * depends on its own places (and the next free one) only, not on the length of the whole list.
 */
export function chunkItems<T>(list: readonly T[], k: number): T[] {
  const items: T[] = [];
  for (let i = k * chunkSize; i < (k + 1) * chunkSize; i += 1) {
    const item = list[i];
    if (item === undefined) break;
    items.push(item);
  }
  return items;
}
