// Two cards that would write the same file: the second run would overwrite the first one's output,
// or be refused while the first still writes it.
import type { DropItem } from "./items";
import { predictedPath } from "./run";

type OutputFields = Pick<DropItem, "job_id" | "kind" | "path" | "output_path" | "output_name">;

/** The file an item would write; none for an unknown one. */
export function outputFile(item: OutputFields): string {
  return item.kind === "unknown" ? "" : predictedPath(item);
}

/** The ids of the items whose predicted output is also another item's. */
export function sharedOutputs(items: readonly OutputFields[], outputOf: (item: OutputFields) => string = outputFile): Set<string> {
  const byOutput = new Map<string, string[]>();
  for (const item of items) {
    const output = outputOf(item);
    if (output === "") continue;
    const ids = byOutput.get(output);
    if (ids) ids.push(item.job_id);
    else byOutput.set(output, [item.job_id]);
  }
  return new Set([...byOutput.values()].filter((ids) => ids.length > 1).flat());
}
