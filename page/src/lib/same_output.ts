// Two cards that would write the same file: the second run would overwrite the first one's output,
// or be refused while the first still writes it.
import { convertible, type DropItem } from "./items";
import { predictedPath } from "./run";

type OutputFields = Pick<DropItem, "job_id" | "kind" | "path" | "output_path" | "output_name">;

/** The file an item would write; none for one that klarvo cannot convert. */
export function outputFile(item: OutputFields): string {
  return convertible(item.kind) ? predictedPath(item) : "";
}

/** Where the cards' outputs go: each card claims the file it would write, as it changes. */
export interface OutputClaims {
  /** `jobId` would write `file` now; "" is no file. */
  claim(jobId: string, file: string): void;
  /** `jobId` writes nothing any more (it left the list). */
  release(jobId: string): void;
}

/**
 * Keeps `shared` holding the ids of the cards whose file is also another card's. A claim touches only
 * the cards of the file it leaves and of the one it takes, so a thousand cards arriving cost no pass
 * over the list each.
 */
export function outputClaims(shared: { add(jobId: string): unknown; delete(jobId: string): unknown }): OutputClaims {
  const byFile = new Map<string, Set<string>>();
  const fileOf = new Map<string, string>();

  const settle = (file: string) => {
    const ids = byFile.get(file);
    if (!ids) return;
    if (ids.size === 0) byFile.delete(file);
    for (const id of ids) {
      if (ids.size > 1) shared.add(id);
      else shared.delete(id);
    }
  };

  const release = (jobId: string) => {
    const file = fileOf.get(jobId);
    if (file === undefined) return;
    fileOf.delete(jobId);
    byFile.get(file)?.delete(jobId);
    shared.delete(jobId);
    settle(file);
  };

  const claim = (jobId: string, file: string) => {
    if (fileOf.get(jobId) === file) return;
    release(jobId);
    if (file === "") return;
    fileOf.set(jobId, file);
    const ids = byFile.get(file);
    if (ids) ids.add(jobId);
    else byFile.set(file, new Set([jobId]));
    settle(file);
  };

  return { claim, release };
}
