import { describe, expect, it } from "vitest";
import { outputClaims, outputFile } from "./same_output";

// A clip or sequence with predict_output's answer, and an image with the name the page predicts.
const clip = (job_id: string, path: string, output_path: string) => ({ job_id, kind: "video" as const, path, output_path, output_name: "" });
const image = (job_id: string, path: string, output_name: string) => ({ job_id, kind: "image" as const, path, output_path: "", output_name });
const unknown = (job_id: string) => ({ job_id, kind: "unknown" as const, path: "/m/t.txt", output_path: "", output_name: "t" });
const missing = (job_id: string) => ({ job_id, kind: "missing" as const, path: "/m/c.mov", output_path: "/m/c_h264.mp4", output_name: "c_h264.mp4" });

// Claims over a list whose order is `list`, as the page keeps them; `held()` is each held-back card
// with the card that keeps its file.
function claimsOver(list: string[]) {
  const shares = new Map<string, { shared: boolean; holder: string }>();
  const claims = outputClaims((id, shared, holder) => shares.set(id, { shared, holder }), (id) => list.indexOf(id));
  const ids = (wanted: (share: { shared: boolean; holder: string }) => boolean) => [...shares].filter(([, share]) => wanted(share)).sort();
  return {
    claims,
    shared: () => ids((share) => share.shared).map(([id]) => id),
    held: () => Object.fromEntries(ids((share) => share.holder !== "").map(([id, share]) => [id, share.holder])),
  };
}

describe("shared outputs", () => {
  it.each([
    ["the same clip dropped twice", [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/m/c.mov", "/m/c_h264.mp4")], ["a", "b"], { b: "a" }],
    [
      "two clips of one stem beside a third",
      [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/m/c.mp4", "/m/c_h264.mp4"), clip("c", "/m/d.mp4", "/m/d_h264.mp4")],
      ["a", "b"],
      { b: "a" },
    ],
    [
      "three cards of one file",
      [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/m/c.mov", "/m/c_h264.mp4"), clip("c", "/m/c.mp4", "/m/c_h264.mp4")],
      ["a", "b", "c"],
      { b: "a", c: "a" },
    ],
    ["one name in two folders", [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/n/c.mov", "/n/c_h264.mp4")], [], {}],
    [
      "images, by their name beside the source",
      [image("a", "/p/x.png", "x.tiff"), image("b", "/p/x.heic", "x.tiff"), image("c", "/q/x.png", "x.tiff")],
      ["a", "b"],
      { b: "a" },
    ],
    ["an image and a clip", [image("a", "/p/x.png", "x.mp4"), clip("b", "/p/x.mov", "/p/x.mp4")], ["a", "b"], { b: "a" }],
    ["names not predicted yet", [clip("a", "/m/c.mov", ""), clip("b", "/m/c.mov", "")], [], {}],
    ["unknown files", [unknown("a"), unknown("b")], [], {}],
    ["a path that was not there beside its own clip", [missing("a"), clip("b", "/m/c.mov", "/m/c_h264.mp4")], [], {}],
  ])("%s", (_name, items, shared, held) => {
    const list = claimsOver(items.map((item) => item.job_id));
    for (const item of items) list.claims.claim(item.job_id, outputFile(item), false);
    expect([list.shared(), list.held()]).toEqual([shared, held]);
  });

  // Each step is a claim ("a", file, busy) or a release ("a"); after each, the cards held back.
  type Step = [string, string?, boolean?];
  it.each<[string, string[], Step[], Record<string, string>[]]>([
    [
      "the first in the list keeps the file, whatever order the cards claimed it in",
      ["a", "b", "c"],
      [["c", "f"], ["b", "f"], ["a", "f"]],
      [{}, { c: "b" }, { b: "a", c: "a" }],
    ],
    [
      "a change of preset separates the cards, and a change back joins them again",
      ["a", "b"],
      [["a", "f"], ["b", "f"], ["b", "g"], ["b", "f"]],
      [{}, { b: "a" }, {}, { b: "a" }],
    ],
    ["the first card changing its name hands the file to the next", ["a", "b", "c"], [["a", "f"], ["b", "f"], ["c", "f"], ["a", "g"]], [{}, { b: "a" }, { b: "a", c: "a" }, { c: "b" }]],
    ["removing the first card hands the file to the next", ["a", "b", "c"], [["a", "f"], ["b", "f"], ["c", "f"], ["a"]], [{}, { b: "a" }, { b: "a", c: "a" }, { c: "b" }]],
    ["removing the last of two frees the first", ["a", "b"], [["a", "f"], ["b", "f"], ["b"]], [{}, { b: "a" }, {}]],
    [
      "a job under way keeps its file even below the first card, and hands it back when it ends",
      ["a", "b"],
      [["b", "f", true], ["a", "f"], ["b", "f", false]],
      [{}, { a: "b" }, { b: "a" }],
    ],
    ["a card losing its name frees the other", ["a", "b"], [["a", "f"], ["b", "f"], ["a", ""]], [{}, { b: "a" }, {}]],
  ])("%s", (_name, order, steps, expected) => {
    const list = claimsOver(order);
    const held = steps.map(([id, file, busy]) => {
      if (file === undefined) list.claims.release(id);
      else list.claims.claim(id, file, busy ?? false);
      return list.held();
    });
    expect(held).toEqual(expected);
  });

  it("notes every card of a shared file, and forgets a card that leaves", () => {
    const list = claimsOver(["a", "b", "c"]);
    list.claims.claim("a", "/m/c_h264.mp4", false);
    list.claims.claim("b", "/m/c_h264.mp4", false);
    list.claims.claim("c", "/m/d_h264.mp4", false);
    expect(list.shared()).toEqual(["a", "b"]);
    list.claims.claim("b", "/m/d_h264.mp4", false);
    expect(list.shared()).toEqual(["b", "c"]);
    list.claims.release("c");
    expect(list.shared()).toEqual([]);
    list.claims.claim("a", "/m/d_h264.mp4", false);
    list.claims.claim("c", "", false);
    expect(list.shared()).toEqual(["a", "b"]);
  });
});
