// @vitest-environment happy-dom
import { flushSync } from "svelte";
import { describe, expect, it } from "vitest";
import { perItem } from "./item_memo.svelte";

describe("perItem", () => {
  // The list-wide effect the page runs: it reads every item's kept value on each run.
  async function watchedList() {
    const list = $state({ items: [{ id: "a", n: 1, other: 0 }, { id: "b", n: 2, other: 0 }] });
    const computed: string[] = [];
    const double = perItem((item: { id: string; n: number }) => {
      computed.push(item.id);
      return item.n * 2;
    });
    let seen: number[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        seen = list.items.map(double);
      });
    });
    flushSync();
    await Promise.resolve(); // the kept values are made once the effect is over
    list.items[0].n = 1.5; // and worked out on the effect's next run
    flushSync();
    return { list, computed, seen: () => seen, stop };
  }

  it("works an item's value out again only when a field it read changed", async () => {
    const { list, computed, seen, stop } = await watchedList();
    expect(seen()).toEqual([3, 4]);
    computed.length = 0;
    list.items[1].n = 5;
    flushSync();
    expect(seen()).toEqual([3, 10]);
    expect(computed).toEqual(["b"]);
    list.items[0].other = 7;
    list.items.push({ id: "c", n: 3, other: 0 });
    flushSync();
    await Promise.resolve();
    expect(seen()).toEqual([3, 10, 6]);
    expect(computed).toEqual(["b", "c"]);
    // A card that arrived last is watched as closely as the others.
    list.items[2].n = 4;
    flushSync();
    expect(seen()).toEqual([3, 10, 8]);
    expect(computed).toEqual(["b", "c", "c"]);
    stop();
  });

  it("answers the present value when read outside any effect", () => {
    const item = $state({ id: "x", n: 4 });
    const double = perItem((one: { n: number }) => one.n * 2);
    expect(double(item)).toBe(8);
    item.n = 6;
    expect(double(item)).toBe(12);
  });
});
