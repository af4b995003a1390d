import type { Batch } from "./batch";
import { applyColorRules } from "./color";
import { idPlaces } from "./id_index";
import type { DropItem, ItemPatch } from "./items";
import type { EnvCheck, IccProfile, Preset } from "./types";

/** Everything the page holds, in memory only; gone when the page is loaded again. */
export const app = $state({
  env: null as EnvCheck | null,
  version: "",
  presets: [] as Preset[],
  profiles: [] as IccProfile[],
  items: [] as DropItem[],
  pending: [] as string[],
  analysing: 0,
  dragOver: false,
  helpOpen: false,
  /** The "Kör alla" jobs waiting for a free place, in order. */
  queue: [] as string[],
  batch: null as Batch | null,
  /** How many "Kör alla" jobs run at once. */
  concurrency: 1,
});

const listed = idPlaces(() => app.items);

/**
 * The item that has this id now. Answers are written through it and never to a copy kept from before
 * the call, so that answers arriving in any order do not overwrite one another.
 */
export const itemById: (jobId: string) => DropItem | undefined = listed.item;

/** Where the item with this id stands in the list now; -1 when it is not listed. */
export const placeOf: (jobId: string) => number = listed.place;

/**
 * The one way an item changes: panels, answers and progress all write here. The item is looked up
 * when the change arrives, so a removed item takes nothing, and the colour rules hold after every change.
 */
export function patchItem(jobId: string, patch: ItemPatch): void {
  const item = itemById(jobId);
  if (!item) return;
  Object.assign(item, patch);
  applyColorRules(item);
}
