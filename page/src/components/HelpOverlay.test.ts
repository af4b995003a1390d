// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";
import HelpOverlay from "./HelpOverlay.svelte";

let component: Record<string, unknown> | undefined;

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
});

function show(open: boolean, version = "0.7.0", platform: "macos" | "linux" = "macos") {
  const onclose = vi.fn();
  component = mount(HelpOverlay, { target: document.body, props: { open, version, onclose, platform } });
  flushSync();
  return onclose;
}

const dialog = () => document.querySelector('[role="dialog"]');

describe("HelpOverlay", () => {
  it("is drawn only while open", () => {
    show(false);
    expect(dialog()).toBeNull();
  });

  it("ignores clicks, keys and the backdrop, and asks to close only from its close button", () => {
    const onclose = show(true);
    expect(dialog()?.getAttribute("aria-label")).toBe("klarvo hjälp");
    expect(dialog()?.getAttribute("aria-modal")).toBe("true");
    expect(dialog()?.querySelector("h2")?.textContent).toBe("klarvo – hjälp");

    (document.querySelector(".modal-backdrop") as HTMLElement).click();
    (dialog()!.querySelector("p") as HTMLElement).click();
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    expect(onclose).not.toHaveBeenCalled();

    const close = document.querySelector('button[aria-label="Stäng"]') as HTMLButtonElement;
    expect(close.textContent).toBe("×");
    close.click();
    expect(onclose).toHaveBeenCalledOnce();
  });

  it.each([
    ["0.7.0", "klarvo v0.7.0 · Drivs av ffmpeg"],
    ["", "klarvo v · Drivs av ffmpeg"],
  ])("its footer names the version %j", (version, start) => {
    show(true, version);
    const footer = document.querySelector(".footer")?.textContent?.trim() ?? "";
    expect(footer.startsWith(start)).toBe(true);
    expect(footer.endsWith("Du har det redan installerat eftersom klarvo hittade det.")).toBe(true);
  });

  it("keeps its texts whole across the markup", () => {
    show(true);
    const items = [...document.querySelectorAll("li")].map((li) => li.textContent?.replace(/\s+/g, " ").trim());
    expect(items).toContain('Klicka "kör"');
    expect(items).toContain("PNG-sekvensen måste ha samma prefix och nummerformat, t.ex. render_0001.png, render_0002.png osv.");
    expect(items).toContain('Premiere Pro: bt709 + Limited Range (tv) är standard. Det är vad "Fixa för web/HD" gör.');
    const bold = [...document.querySelectorAll("strong")].map((node) => node.textContent);
    expect(bold).toContain("importerar i Premiere, After Effects eller DaVinci Resolve");
  });

  it.each([
    ["macos", "sips"],
    ["linux", "libvips"],
  ] as const)("on %s names %s as the image tool", (platform, tool) => {
    show(true, "0.7.0", platform);
    const text = dialog()?.textContent?.replace(/\s+/g, " ") ?? "";
    expect(text).toContain(`klarvo är ett gränssnitt för ffmpeg och ${tool} som`);
    expect(text).toContain(`Konvertera stillbilder (via ${tool}).`);
  });

  it("gives its text the focus to scroll, keeps Tab inside, and hands the focus back when closed", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    show(true, "0.7.0", "linux");
    const text = document.querySelector('[role="region"][aria-label="hjälptext"]') as HTMLElement;
    const close = document.querySelector('button[aria-label="Stäng"]') as HTMLElement;
    expect(text.tabIndex).toBe(0);
    expect(document.activeElement).toBe(text);
    const tab = (shiftKey: boolean) =>
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true }));
    const seen = [true, true, false, false].map((forward) => (tab(!forward), document.activeElement));
    expect(seen).toEqual([close, text, close, text]);
    unmount(component!);
    component = undefined;
    expect(document.activeElement).toBe(opener);
  });
});
