// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

vi.mock("../lib/bridge", () => ({ invoke: vi.fn(async () => null), writeText: vi.fn(), thumbnailUrl: (path: string) => path, platform: "linux" }));

import ItemCard from "./ItemCard.svelte";
import { newDropItem } from "../lib/items";

// An IntersectionObserver whose reports the test makes.
class FakeObserver {
  static made: FakeObserver[] = [];
  watched = new Set<Element>();
  constructor(
    readonly report: (entries: Array<{ target: Element; isIntersecting: boolean }>) => void,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.made.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {}
}

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  FakeObserver.made = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

describe("a card far from the view", () => {
  it("shows its thumbnail, name, facts and new name, and builds its menus and buttons once it comes near", () => {
    const list = document.createElement("section");
    list.className = "items";
    document.body.append(list);
    const item = {
      ...newDropItem({ path: "/v/a.mov", label: "a.mov", kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, "j"),
      thumb_path: "/c/a.jpg",
      output_path: "/v/a_h264.mp4",
      output_name: "a_h264.mp4",
    };
    component = mount(ItemCard, { target: list, props: { item } });
    flushSync();
    const card = list.querySelector("article.card")!;
    expect([".thumb[data-thumb]", ".label", ".facts", ".out-name"].map((part) => card.querySelector(part) !== null)).toEqual([true, true, true, true]);
    expect(card.querySelector(".thumb img")).toBeNull(); // loaded only once near
    expect([".chips", ".run", ".remove"].map((part) => card.querySelector(part) !== null)).toEqual([false, false, false]);

    const [observer] = FakeObserver.made;
    expect(observer.options.root).toBe(list); // near the list's own view, not only the window's
    expect(observer.watched.has(card)).toBe(true);
    observer.report([{ target: card, isIntersecting: false }]);
    flushSync();
    expect(card.querySelector(".run")).toBeNull();
    observer.report([{ target: card, isIntersecting: true }]);
    flushSync();
    expect([".chips", ".run", ".remove", ".thumb img[src]"].map((part) => card.querySelector(part) !== null)).toEqual([true, true, true, true]);
    expect(observer.watched.has(card)).toBe(false); // built once, for good
  });

  it("keeps its parts hidden while they are still unknown, so that none reads as there", () => {
    const list = document.createElement("section");
    list.className = "items";
    document.body.append(list);
    const item = newDropItem({ path: "/s/a.png", label: "a.png", kind: "image", png_count: null, width: null, height: null, has_audio: false }, "j");
    component = mount(ItemCard, { target: list, props: { item } });
    flushSync();
    const card = list.querySelector("article.card")!;
    expect(card.querySelector(".thumb")!.hasAttribute("data-thumb")).toBe(false);
    expect([".facts", ".out-zone", ".unanswered"].map((part) => card.querySelector<HTMLElement>(part)!.hidden)).toEqual([true, true, true]);
    expect(card.querySelector(".out-name")!.textContent).toBe("");
  });
});
