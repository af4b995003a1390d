// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("../lib/bridge", () => bridge);

import SourceInfoPanel from "./SourceInfoPanel.svelte";
import type { SourceItemFields, VideoInfoFields } from "../lib/source_info";

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  vi.useFakeTimers();
  bridge.invoke.mockReset();
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

function show(fields: Partial<SourceItemFields>) {
  const onchange = vi.fn();
  const onhelp = vi.fn();
  const item: SourceItemFields = { path: "/v/ai.mp4", status: "idle", info: {}, luma: null, luma_loading: false, qt_expanded: false, ...fields };
  component = mount(SourceInfoPanel, { target: document.body, props: { item, onchange, onhelp } });
  flushSync();
  return { onchange, onhelp };
}

const buttons = () => [...document.querySelectorAll("button")];
const button = (text: string) => buttons().find((b) => b.textContent?.includes(text));
const recommendedTitles = () =>
  [...document.querySelectorAll(".card")].filter((card) => card.querySelector(".recommended")).map((card) => card.querySelector("strong")?.textContent);

describe("SourceInfoPanel", () => {
  it("waits for the metadata", () => {
    show({ info: null });
    expect(document.querySelector(".loading")?.textContent).toBe("laddar…");
    expect(document.querySelectorAll("dt")).toHaveLength(0);
  });

  it.each([
    [null, "Standard web/HD (Rec.709 SDR, limited 16-235)"],
    [{ y_min: 0, y_avg: 120, y_max: 255, range_guess: "full" }, "Standard web/HD (Rec.709 SDR, full 0-255)"],
  ])("recommends by the measurement %o", (luma, title) => {
    show({ luma });
    expect(recommendedTitles()).toEqual([title]);
  });

  it("writes a card's tags and opens the help from the link", () => {
    const { onchange, onhelp } = show({});
    button("HDR-material (HLG)")!.click();
    expect(onchange).toHaveBeenCalledWith({
      color_enabled: true,
      color_primaries: "bt2020",
      color_transfer: "arib-std-b67",
      color_matrix: "bt2020nc",
      color_range: "tv",
    });
    button("Vad är skillnaden? ›")!.click();
    expect(onhelp).toHaveBeenCalledOnce();
  });

  it("measures the brightness 60 ms after the click", async () => {
    const luma = { y_min: 16, y_avg: 100, y_max: 235, range_guess: "limited" };
    bridge.invoke.mockResolvedValue(luma);
    const { onchange } = show({});
    button("Analysera ljushet")!.click();
    expect(onchange).toHaveBeenLastCalledWith({ luma_loading: true });
    await vi.advanceTimersByTimeAsync(60);
    expect(bridge.invoke).toHaveBeenCalledWith("get_luma_stats", { path: "/v/ai.mp4" });
    expect(onchange).toHaveBeenLastCalledWith({ luma, luma_loading: false });
  });

  it("does not offer a measurement for a source that states its range", () => {
    show({ info: { color_range: "tv" } });
    expect(button("Analysera ljushet")).toBeUndefined();
    expect(document.querySelector(".tip")).toBeNull();
  });

  it.each<[VideoInfoFields, boolean, boolean]>([
    [{ quicktime_gamma_hacked: true, quicktime_gamma_risk: true, color_transfer: "iec61966-2-1" }, true, false],
    [{ quicktime_gamma_hacked: false, quicktime_gamma_risk: true, color_transfer: "bt709" }, false, true],
  ])("QuickTime advice for %o", (info, warning, link) => {
    const { onchange } = show({ info, status: "running" });
    expect(document.querySelector(".amber") !== null).toBe(warning);
    expect(button("QuickTime-gamma ▸") !== undefined).toBe(link);
    if (warning) expect(button("Välj preset ”Återställ till bt709”")?.disabled).toBe(true);
    if (link) {
      button("QuickTime-gamma ▸")!.click();
      expect(onchange).toHaveBeenCalledWith({ qt_expanded: true });
    }
  });
});
