import type { DropItem } from "./items";

type ColorFields = Pick<
  DropItem,
  "color_enabled" | "color_primaries" | "color_transfer" | "color_matrix" | "color_range" | "color_rescale" | "color_metadata_only"
>;

/** The colour invariants, applied after every change of a colour field and before anything reads them. */
export function applyColorRules(item: ColorFields): void {
  item.color_enabled = Boolean(item.color_primaries || item.color_transfer || item.color_matrix || item.color_range);
  if (!item.color_enabled) {
    item.color_metadata_only = true;
    item.color_rescale = false;
  }
  // Ticking "metadata only" wins over rescaling: a stream copy cannot touch pixels.
  if (item.color_metadata_only && item.color_rescale) item.color_rescale = false;
}

export type ColorField = "color_primaries" | "color_transfer" | "color_matrix" | "color_range";
