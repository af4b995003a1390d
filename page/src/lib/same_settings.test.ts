import { describe, expect, it } from "vitest";
import { newDropItem, type DropItem, type ItemStatus } from "./items";
import { sameSettings, sameSettingsTargets } from "./same_settings";
import type { ItemKind } from "./types";

const item = (job_id: string, kind: ItemKind, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: `/m/${job_id}`, label: job_id, kind, png_count: 3, width: 8, height: 8, has_audio: true }, job_id),
  ...fields,
});

describe("Använd på alla", () => {
  it("reaches the idle items of the same kind and no other", () => {
    const statuses: ItemStatus[] = ["idle", "queued", "running", "done", "error"];
    const items = [
      item("source", "video", { status: "done" }),
      ...statuses.map((status) => item(status, "video", { status })),
      item("image", "image"),
      item("frames", "png_sequence"),
    ];
    expect(sameSettingsTargets(items, items[0]).map((target) => target.job_id)).toEqual(["idle"]);
  });

  it.each<[ItemKind, Partial<DropItem>]>([
    [
      "video",
      {
        preset_id: "video_prores_hq",
        crf: 18,
        scale_half: true,
        include_audio: false,
        preserve_grain: true,
        color_primaries: "bt709",
        color_transfer: "iec61966-2-1",
        color_matrix: "bt709",
        color_range: "pc",
        color_rescale: true,
        color_metadata_only: false,
      },
    ],
    ["image", { preset_id: "image_jpeg", icc_mode: "convert", icc_profile: "/p/Display P3.icc", icc_intent: "perceptual", jpeg_quality: 80 }],
    ["png_sequence", { preset_id: "png_prores_hq", framerate: "24" }],
  ])("copies a %s's preset and options", (kind, settings) => {
    const source = item("s", kind, { ...settings, delete_originals: true, open_section: "preset", status: "done" });
    expect(sameSettings(source, item("t", kind))).toEqual(settings);
  });

  it("leaves sound off for a clip that has none", () => {
    const source = item("s", "video", { crf: 24, include_audio: true });
    const silent = item("t", "video", { has_audio: false, include_audio: false });
    expect(sameSettings(source, silent)).not.toHaveProperty("include_audio");
    expect(sameSettings(source, silent).crf).toBe(24);
  });
});
