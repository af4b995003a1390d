// Two cards that would write the same file: both runs would write it one after the other, the second
// replacing the first one's output. Only one of them may run: the one whose job is queued or running,
// else the first in the list. The others keep their Kör disabled until their settings name another
// file, or the card that keeps it leaves the list.
import { convertible, type DropItem } from "./items";
import { predictedPath } from "./run";

type OutputFields = Pick<DropItem, "job_id" | "kind" | "path" | "output_path" | "output_name">;

/** The file an item would write; none for one that klarvo cannot convert. */
export function outputFile(item: OutputFields): string {
  return convertible(item.kind) ? predictedPath(item) : "";
}

/** Where the cards' outputs go: each card claims the file it would write, as it changes. */
export interface OutputClaims {
  /** `jobId` would write `file` now ("" is no file); `busy` while its job is queued or running. */
  claim(jobId: string, file: string, busy: boolean): void;
  /** `jobId` writes nothing any more (it left the list). */
  release(jobId: string): void;
}

/**
 * What the claims found for one card, for it to show: whether another card would write its file too,
 * and the id of the card that keeps the file when that is another one ("" when none).
 */
export type ShowShare = (jobId: string, shared: boolean, holder: string) => void;

/**
 * Tells `show` the share of each card of the files a claim leaves or takes: only those, so a
 * thousand cards arriving cost no pass over the list each. `placeOf` answers a card's place in the list; cards keep their order among
 * themselves, so the first of a file's cards changes only when one of them comes or goes.
 */
export function outputClaims(show: ShowShare, placeOf: (jobId: string) => number): OutputClaims {
  const byFile = new Map<string, Set<string>>();
  const fileOf = new Map<string, string>();
  const busy = new Set<string>();

  // A job under way keeps its file whatever its place; otherwise the first card does.
  const rank = (jobId: string): [number, number] => {
    const place = placeOf(jobId);
    return [busy.has(jobId) ? 0 : 1, place < 0 ? Number.MAX_SAFE_INTEGER : place];
  };
  const before = (a: [number, number], b: [number, number]) => a[0] < b[0] || (a[0] === b[0] && a[1] < b[1]);

  const holderOf = (ids: Set<string>): string => {
    let holder = "";
    let best: [number, number] = [2, 0];
    for (const id of ids) {
      const r = rank(id);
      if (before(r, best)) [holder, best] = [id, r];
    }
    return holder;
  };

  const settle = (file: string) => {
    const ids = byFile.get(file);
    if (!ids) return;
    if (ids.size === 0) byFile.delete(file);
    if (ids.size < 2) {
      for (const id of ids) show(id, false, "");
      return;
    }
    const holder = holderOf(ids);
    for (const id of ids) show(id, true, id === holder ? "" : holder);
  };

  const release = (jobId: string) => {
    const file = fileOf.get(jobId);
    busy.delete(jobId);
    if (file === undefined) return;
    fileOf.delete(jobId);
    byFile.get(file)?.delete(jobId);
    show(jobId, false, "");
    settle(file);
  };

  const claim = (jobId: string, file: string, isBusy: boolean) => {
    const sameFile = fileOf.get(jobId) === file;
    if (sameFile && busy.has(jobId) === isBusy) return;
    if (!sameFile) release(jobId);
    if (isBusy) busy.add(jobId);
    else busy.delete(jobId);
    if (file === "") return;
    fileOf.set(jobId, file);
    const ids = byFile.get(file);
    if (ids) ids.add(jobId);
    else byFile.set(file, new Set([jobId]));
    settle(file);
  };

  return { claim, release };
}
