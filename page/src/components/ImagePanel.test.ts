// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount, type ComponentProps } from "svelte";
import ImagePanel from "./ImagePanel.svelte";
import SequencePanel from "./SequencePanel.svelte";

let component: Record<string, unknown> | undefined;

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

const presets = [
  { id: "image_png", out_ext: "png" },
  { id: "image_jpeg", out_ext: "jpg" },
];
const profiles = [
  { name: "sRGB", path: "/p/sRGB Profile.icc" },
  { name: "Rec.709", path: "/p/ITU-709.icc" },
  { name: "Display P3", path: "/p/Display P3.icc" },
];

type ImageItem = ComponentProps<typeof ImagePanel>["item"];

function showImage(fields: Partial<ImageItem>) {
  const onchange = vi.fn();
  const item: ImageItem = {
    job_id: "a",
    preset_id: "image_png",
    status: "idle",
    image_info: { format: "png", width: 8, height: 8, bit_depth: "16", has_alpha: true, profile: null },
    icc_mode: "",
    icc_profile: "",
    icc_intent: "relative",
    jpeg_quality: 95,
    ...fields,
  };
  component = mount(ImagePanel, { target: document.body, props: { item, presets, profiles, onchange } });
  flushSync();
  return onchange;
}

const text = () => document.body.textContent?.replace(/\s+/g, " ") ?? "";

describe("ImagePanel", () => {
  it("lists the profiles with the preferred two set apart, and the intents for convert", () => {
    showImage({ icc_mode: "convert" });
    const [profileMenu, intentMenu] = [...document.querySelectorAll("select")];
    expect([...profileMenu.options].map((o) => [o.textContent, o.value, o.disabled])).toEqual([
      ["— välj profil —", "", false],
      ["sRGB", "/p/sRGB Profile.icc", false],
      ["Rec.709", "/p/ITU-709.icc", false],
      ["──────────", "", true],
      ["Display P3", "/p/Display P3.icc", false],
    ]);
    expect(intentMenu.title).toBe("Renderingsintent");
    expect(text()).toContain("⚠ convert sänker 16-bit → 8-bit.");
  });

  it("shows the source line, the alpha warning and the quality for a JPEG output", () => {
    const onchange = showImage({ preset_id: "image_jpeg" });
    expect(text()).toContain("Källa png 8×8 16-bit alpha ingen profil");
    expect(text()).toContain("⚠ JPEG saknar alpha");
    expect(text()).toContain("JPEG-kvalitet");
    expect(document.querySelectorAll("select")).toHaveLength(0);
    const slider = document.querySelector('input[type="range"]') as HTMLInputElement;
    expect(slider.value).toBe("95");
    slider.value = "80";
    slider.dispatchEvent(new Event("input", { bubbles: true }));
    expect(onchange).toHaveBeenCalledWith({ jpeg_quality: 80 });
  });

  it("sets the ICC action and locks every control while queued or running", () => {
    const onchange = showImage({});
    const radios = [...document.querySelectorAll<HTMLInputElement>('input[type="radio"]')];
    expect(radios.map((radio) => radio.checked)).toEqual([true, false, false, false]);
    radios[3].click();
    expect(onchange).toHaveBeenCalledWith({ icc_mode: "strip" });
    for (const status of ["queued", "running"] as const) {
      unmount(component!);
      showImage({ status, icc_mode: "convert", preset_id: "image_jpeg" });
      expect([...document.querySelectorAll("input, select")].every((control) => (control as HTMLInputElement).disabled)).toBe(true);
    }
  });
});

describe("SequencePanel", () => {
  it("starts on 25 fps and stores the chosen rate as text", () => {
    const onchange = vi.fn();
    component = mount(SequencePanel, {
      target: document.body,
      props: { item: { status: "idle", framerate: "25", delete_originals: false }, onchange },
    });
    flushSync();
    const select = document.querySelector("select")!;
    expect(select.value).toBe("25");
    expect([...select.options].map((o) => o.textContent)).toEqual(["23.976 fps", "24 fps", "25 fps", "30 fps", "50 fps", "60 fps"]);
    expect((document.querySelector('input[type="checkbox"]') as HTMLInputElement).checked).toBe(false);
    select.value = "23.976";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    expect(onchange).toHaveBeenCalledWith({ framerate: "23.976" });
  });
});
