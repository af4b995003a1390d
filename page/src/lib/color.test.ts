import { describe, expect, it } from "vitest";
import { applyColorRules, setColorTag, setMetadataOnly, setRescale } from "./color";

const fresh = () => ({
  color_enabled: false,
  color_primaries: "",
  color_transfer: "",
  color_matrix: "",
  color_range: "",
  color_rescale: false,
  color_metadata_only: true,
});

describe("colour rules", () => {
  it.each([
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

  it("clearing the last override resets both boxes", () => {
    const item = fresh();
    setColorTag(item, "color_transfer", "bt709");
    setMetadataOnly(item, false);
    setRescale(item, true);
    expect(item).toMatchObject({ color_enabled: true, color_metadata_only: false, color_rescale: true });
    setColorTag(item, "color_transfer", "");
    expect(item).toMatchObject({ color_enabled: false, color_metadata_only: true, color_rescale: false });
  });

  it("ticking metadata only clears rescaling", () => {
    const item = fresh();
    setColorTag(item, "color_matrix", "bt709");
    setMetadataOnly(item, false);
    setRescale(item, true);
    setMetadataOnly(item, true);
    expect(item).toMatchObject({ color_metadata_only: true, color_rescale: false });
  });
});
