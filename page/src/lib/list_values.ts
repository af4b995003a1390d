// The header's and the list's values over every card, each read through what is kept per card (see
// item_memo.svelte.ts), so that one card's answer does not cost a pass over every field of the list.
import { runnable } from "./batch";
import type { DropItem } from "./items";
import { perItem } from "./item_memo.svelte";
import { keptNamingText } from "./output_names";
import { outputFile, sharedOutputs } from "./same_output";
import { app } from "./state.svelte";

const runnableNow = perItem((item: DropItem) => runnable(item, app.presets));
const outputNow = perItem(outputFile);

/** How many cards "Kör alla" would take now. */
export function runnableCount(items: readonly DropItem[]): number {
  return items.filter(runnableNow).length;
}

// The last answer, handed out again while it holds the same ids: every card reads it, and a new set
// of the same ids would have every card look again.
let lastShared = new Set<string>();

/** The ids of the cards whose output is also another card's. */
export function sameOutputIds(items: readonly DropItem[]): Set<string> {
  const shared = sharedOutputs(items, outputNow);
  const same = shared.size === lastShared.size && [...shared].every((id) => lastShared.has(id));
  if (!same) lastShared = shared;
  return lastShared;
}

/**
 * Reads what the output names depend on; read in an effect, it reruns it when a name may have
 * changed. Each card's kept text is read and not joined: reading already tracks them, and a text of
 * the whole list built at every render of a thousand-card drop only made work for the collector.
 */
export function namingWatch(items: readonly DropItem[], presetCount: number): number {
  for (const item of items) keptNamingText(item);
  return presetCount;
}
