// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({ inWindow: true, openChooser: vi.fn<(folders?: boolean) => Promise<void>>() }));
vi.mock("../lib/bridge", () => bridge);
const actions = vi.hoisted(() => ({ dropPaths: vi.fn<(paths: string[]) => void>() }));
vi.mock("../lib/actions", () => actions);

import DropZone from "./DropZone.svelte";

let component: Record<string, unknown> | undefined;

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
  vi.clearAllMocks();
});

function show(inWindow: boolean) {
  bridge.inWindow = inWindow;
  bridge.openChooser.mockResolvedValue();
  component = mount(DropZone, { target: document.body });
  flushSync();
  return document.querySelector<HTMLElement>(".drop-zone")!;
}

const key = (target: Element, k: string) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));

describe("DropZone", () => {
  it("in the window is a button that opens the file chooser on a click, Enter or Space", () => {
    const zone = show(true);
    expect(zone.getAttribute("role")).toBe("button");
    expect(zone.tabIndex).toBe(0);
    zone.click();
    key(zone, "Enter");
    key(zone, " ");
    key(zone, "a");
    expect(bridge.openChooser.mock.calls).toEqual([[false], [false], [false]]);
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("in a browser offers a path field instead, whose paths arrive as one drop", () => {
    const zone = show(false);
    expect(zone.getAttribute("role")).toBeNull();
    zone.click();
    expect(bridge.openChooser).not.toHaveBeenCalled();
    const field = document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Lägg till sökväg…"]')!;
    field.value = "/m/a.mov\n/m/ramar\nb.png";
    field.dispatchEvent(new Event("input", { bubbles: true }));
    flushSync();
    key(field, "Enter");
    flushSync();
    expect(actions.dropPaths.mock.calls).toEqual([[["/m/a.mov", "/m/ramar"]]]);
    expect(field.value).toBe("b.png");
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("inte en absolut sökväg: b.png");
  });
});
