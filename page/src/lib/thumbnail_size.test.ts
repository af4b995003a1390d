import { describe, expect, it } from "vitest";
import { thumbnailPixels } from "./thumbnail_size";

describe("the thumbnail size a card asks for", () => {
  it.each<[number, number]>([
    [1, 40],
    [2, 80],
    [1.25, 50],
    [1.1, 44],
    [0.25, 16],
    [20, 512],
    [0, 40],
    [Number.NaN, 40],
    [Number.POSITIVE_INFINITY, 40],
  ])("at a device pixel ratio of %s is %s pixels", (ratio, pixels) => {
    expect(thumbnailPixels(ratio)).toBe(pixels);
  });
});
