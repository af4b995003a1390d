import { describe, expect, it } from "vitest";
import { frameSlices } from "./frame_slices";

// A page whose frames are run by hand and whose clock moves only as changes and renders cost.
function fakePage(costOfChange: number, costOfRender: number) {
  let clock = 0;
  const frames: Array<() => void> = [];
  const applied: number[] = [];
  const perFrame: number[][] = [];
  const slices = frameSlices({
    budgetMs: 8,
    render: () => {
      clock += costOfRender;
      perFrame.push(applied.splice(0));
    },
    nextFrame: (callback) => frames.push(callback),
    now: () => clock,
  });
  const add = (n: number) => slices.add(() => {
    clock += costOfChange;
    applied.push(n);
  });
  const runFrame = () => frames.shift()?.();
  return { slices, add, runFrame, frames, perFrame };
}

describe("changes applied a frame's share at a time", () => {
  it("applies nothing before a frame, then everything in the order added, rendering once per frame", () => {
    const page = fakePage(1, 0);
    for (let n = 0; n < 100; n += 1) page.add(n);
    expect(page.frames).toHaveLength(1);
    expect(page.slices.waiting()).toBe(100);
    while (page.frames.length > 0) page.runFrame();
    expect(page.perFrame.flat()).toEqual(Array.from({ length: 100 }, (_, n) => n));
    expect(page.slices.waiting()).toBe(0);
    // From one change, each frame takes at most twice the last, up to what its cost leaves room for.
    expect(page.perFrame.map((frame) => frame.length)).toEqual([1, 2, 4, 8, ...Array(10).fill(8), 5]);
  });

  it.each<[string, number, number, number]>([
    ["cheap changes", 0.1, 0, 80],
    ["changes whose render is dear", 0.1, 3.9, 40],
    ["a change dearer than the budget", 20, 0, 1],
  ])("keeps each frame within its budget for %s", (_label, change, render, most) => {
    const page = fakePage(change, render);
    for (let n = 0; n < 2000; n += 1) page.add(n);
    while (page.frames.length > 0) page.runFrame();
    const sizes = page.perFrame.map((frame) => frame.length);
    expect(Math.max(...sizes)).toBe(most);
    for (const size of sizes) if (size > 1) expect(size * change + render).toBeLessThanOrEqual(8 + 1e-9);
  });

  it("takes few changes again after a frame of cheap ones", () => {
    let cost = 0.01;
    let clock = 0;
    const frames: Array<() => void> = [];
    const perFrame: number[] = [];
    let applied = 0;
    const slices = frameSlices({
      budgetMs: 8,
      render: () => (perFrame.push(applied), (applied = 0)),
      nextFrame: (callback) => frames.push(callback),
      now: () => clock,
    });
    for (let n = 0; n < 20; n += 1) slices.add(() => ((clock += cost), (applied += 1)));
    while (frames.length > 0) frames.shift()!();
    cost = 4;
    for (let n = 0; n < 20; n += 1) slices.add(() => ((clock += cost), (applied += 1)));
    frames.shift()!();
    frames.shift()!();
    expect(perFrame.slice(-2)).toEqual([10, 2]);
  });

  it("asks for one frame at a time and again for changes added later", () => {
    const page = fakePage(1, 0);
    page.add(1);
    page.add(2);
    expect(page.frames).toHaveLength(1);
    page.runFrame();
    page.runFrame();
    expect(page.frames).toHaveLength(0);
    page.add(3);
    expect(page.frames).toHaveLength(1);
    page.runFrame();
    expect(page.perFrame.flat()).toEqual([1, 2, 3]);
  });

  it("loses only a change that throws", () => {
    const page = fakePage(1, 0);
    page.add(1);
    page.slices.add(() => {
      throw new Error("broken");
    });
    page.add(3);
    const thrown: unknown[] = [];
    while (page.frames.length > 0) {
      try {
        page.runFrame();
      } catch (error) {
        thrown.push(error);
      }
    }
    expect(thrown).toHaveLength(1);
    expect(page.perFrame.flat()).toEqual([1, 3]);
  });
});
