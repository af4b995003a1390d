import { describe, expect, it } from "vitest";
import { idLookup } from "./id_index";

type Entry = { job_id: string; n: number };
const entries = (...ids: string[]): Entry[] => ids.map((job_id, n) => ({ job_id, n }));

describe("idLookup", () => {
  // Each change is made after the index was built on a-b-c-d; the lookups that follow must see it.
  it.each<[string, (list: { items: Entry[] }) => void, Record<string, number | undefined>]>([
    ["nothing changed", () => {}, { a: 0, d: 3, x: undefined }],
    ["an item pushed", (l) => l.items.push({ job_id: "e", n: 9 }), { e: 9, a: 0 }],
    ["an item inserted in the middle", (l) => l.items.splice(1, 0, { job_id: "m", n: 7 }), { m: 7, b: 1, d: 3 }],
    ["items pushed, then one inserted before them", (l) => (l.items.push(...entries("e", "f")), l.items.splice(4, 0, { job_id: "m", n: 7 })), { m: 7, e: 0, f: 1, d: 3 }],
    ["an item taken out in place", (l) => l.items.splice(1, 1), { b: undefined, c: 2, d: 3 }],
    ["an item taken out in place and another pushed", (l) => (l.items.splice(1, 1), l.items.push({ job_id: "e", n: 9 })), { b: undefined, c: 2, e: 9 }],
    ["the list replaced by a filtered one", (l) => (l.items = l.items.filter((e) => e.job_id !== "b")), { b: undefined, c: 2 }],
    ["an item swapped for another at the same length", (l) => (l.items[2] = { job_id: "z", n: 5 }), { z: 5, c: undefined, d: 3 }],
    ["two items trading places", (l) => l.items.reverse(), { a: 0, d: 3 }],
    ["the list emptied", (l) => (l.items = []), { a: undefined }],
  ])("finds every item after %s", (_what, change, expected) => {
    const list = { items: entries("a", "b", "c", "d") };
    const lookup = idLookup(() => list.items);
    expect(lookup("a")?.n).toBe(0);
    change(list);
    for (const [id, n] of Object.entries(expected)) expect(lookup(id)?.n).toBe(n);
  });

  it("answers the item itself, so that writes through it reach the list", () => {
    const list = entries("a", "b");
    const lookup = idLookup(() => list);
    lookup("b")!.n = 42;
    expect(list[1].n).toBe(42);
  });
});
