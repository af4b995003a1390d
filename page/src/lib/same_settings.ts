// "Använd på alla": one item's preset and options, copied to the other items of its kind that wait.
import type { DropItem, ItemPatch } from "./items";
import type { ItemKind } from "./types";

// What each kind's panels set. A sequence's "radera PNG vid OK" stays with the sequence it was ticked
// for: deleting frames is chosen one folder at a time.
const SETTINGS: Record<ItemKind, readonly (keyof ItemPatch)[]> = {
  video: [
    "preset_id",
    "crf",
    "scale_half",
    "include_audio",
    "preserve_grain",
    "color_primaries",
    "color_transfer",
    "color_matrix",
    "color_range",
    "color_rescale",
    "color_metadata_only",
  ],
  image: ["preset_id", "icc_mode", "icc_profile", "icc_intent", "jpeg_quality"],
  png_sequence: ["preset_id", "framerate"],
  unknown: [],
  missing: [],
  unreadable: [],
};

type Candidate = Pick<DropItem, "job_id" | "kind" | "status">;

/** The items that take `source`'s settings: idle ones of the same kind. */
export function sameSettingsTargets<Item extends Candidate>(items: readonly Item[], source: Candidate): Item[] {
  return items.filter((item) => item.job_id !== source.job_id && item.kind === source.kind && item.status === "idle");
}

/** The settings of `source` as a change for `target`; a clip without sound keeps sound off. */
export function sameSettings(source: DropItem, target: Pick<DropItem, "has_audio">): ItemPatch {
  const patch: Record<string, unknown> = {};
  for (const field of SETTINGS[source.kind]) patch[field] = source[field];
  if (source.kind === "video" && !target.has_audio) delete patch.include_audio;
  return patch as ItemPatch;
}
