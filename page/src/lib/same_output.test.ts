import { describe, expect, it } from "vitest";
import { outputClaims, outputFile } from "./same_output";

// A clip or sequence with predict_output's answer, and an image with the name the page predicts.
const clip = (job_id: string, path: string, output_path: string) => ({ job_id, kind: "video" as const, path, output_path, output_name: "" });
const image = (job_id: string, path: string, output_name: string) => ({ job_id, kind: "image" as const, path, output_path: "", output_name });
const unknown = (job_id: string) => ({ job_id, kind: "unknown" as const, path: "/m/t.txt", output_path: "", output_name: "t" });

describe("shared outputs", () => {
  it.each([
    ["the same clip dropped twice", [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/m/c.mov", "/m/c_h264.mp4")], ["a", "b"]],
    [
      "two clips of one stem beside a third",
      [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/m/c.mp4", "/m/c_h264.mp4"), clip("c", "/m/d.mp4", "/m/d_h264.mp4")],
      ["a", "b"],
    ],
    ["one name in two folders", [clip("a", "/m/c.mov", "/m/c_h264.mp4"), clip("b", "/n/c.mov", "/n/c_h264.mp4")], []],
    [
      "images, by their name beside the source",
      [image("a", "/p/x.png", "x.tiff"), image("b", "/p/x.heic", "x.tiff"), image("c", "/q/x.png", "x.tiff")],
      ["a", "b"],
    ],
    ["an image and a clip", [image("a", "/p/x.png", "x.mp4"), clip("b", "/p/x.mov", "/p/x.mp4")], ["a", "b"]],
    ["names not predicted yet", [clip("a", "/m/c.mov", ""), clip("b", "/m/c.mov", "")], []],
    ["unknown files", [unknown("a"), unknown("b")], []],
  ])("%s", (_name, items, shared) => {
    const ids = new Set<string>();
    const claims = outputClaims(ids);
    for (const item of items) claims.claim(item.job_id, outputFile(item));
    expect([...ids].sort()).toEqual(shared);
  });

  it("follows a card that takes another name, and one that leaves", () => {
    const ids = new Set<string>();
    const claims = outputClaims(ids);
    claims.claim("a", "/m/c_h264.mp4");
    claims.claim("b", "/m/c_h264.mp4");
    claims.claim("c", "/m/d_h264.mp4");
    expect([...ids].sort()).toEqual(["a", "b"]);
    claims.claim("b", "/m/d_h264.mp4");
    expect([...ids].sort()).toEqual(["b", "c"]);
    claims.release("c");
    expect([...ids]).toEqual([]);
    claims.claim("a", "/m/d_h264.mp4");
    claims.claim("c", "");
    expect([...ids].sort()).toEqual(["a", "b"]);
  });
});
