import { beforeEach, describe, expect, it } from "vitest";
import { applyColorRules } from "./color";
import { newDropItem, type ItemPatch } from "./items";
import { app, itemById, patchItem } from "./state.svelte";

const fresh = () =>
  newDropItem(
    { path: "/v/clip.mp4", label: "clip.mp4", kind: "video", png_count: null, width: 64, height: 36, has_audio: false },
    "clip",
  );

describe("colour rules", () => {
  it.each<[ItemPatch, ItemPatch]>([
    [{}, { color_enabled: false, color_metadata_only: true, color_rescale: false }],
    [{ color_range: "pc" }, { color_enabled: true, color_metadata_only: true, color_rescale: false }],
    [{ color_metadata_only: false, color_rescale: true }, { color_enabled: false, color_metadata_only: true, color_rescale: false }],
    [
      { color_transfer: "bt709", color_metadata_only: false, color_rescale: true },
      { color_enabled: true, color_metadata_only: false, color_rescale: true },
    ],
    [
      { color_transfer: "bt709", color_metadata_only: true, color_rescale: true },
      { color_enabled: true, color_metadata_only: true, color_rescale: false },
    ],
  ])("%o becomes %o", (change, expected) => {
    const item = { ...fresh(), ...change };
    applyColorRules(item);
    expect(item).toMatchObject(expected);
  });
});

describe("colour changes of a listed item", () => {
  beforeEach(() => {
    app.items = [fresh()];
  });

  const change = (patch: ItemPatch) => {
    patchItem("clip", patch);
    return itemById("clip");
  };

  it("clearing the last override resets both boxes", () => {
    change({ color_transfer: "bt709" });
    change({ color_metadata_only: false });
    expect(change({ color_rescale: true })).toMatchObject({ color_enabled: true, color_metadata_only: false, color_rescale: true });
    expect(change({ color_transfer: "" })).toMatchObject({ color_enabled: false, color_metadata_only: true, color_rescale: false });
  });

  it("ticking metadata only clears rescaling", () => {
    change({ color_matrix: "bt709" });
    change({ color_metadata_only: false });
    change({ color_rescale: true });
    expect(change({ color_metadata_only: true })).toMatchObject({ color_metadata_only: true, color_rescale: false });
  });
});
