import { describe, expect, it } from "vitest";
import { timecode } from "./timecode";

describe("timecode", () => {
  it.each<[number | null, string | null, string]>([
    [null, "25", ""],
    [65.48, "25", "00:01:05:12"],
    [65.5, "25", "00:01:05:13"],
    [10, "23.976", "00:00:10:00"],
    [0, "25", "00:00:00:00"],
    [3661, null, "01:01:01:00"],
    [3661, "", "01:01:01:00"],
    [360000, "30", "100:00:00:00"],
    [1.5, "29.97fps", "00:00:01:15"],
    [2, "0", "00:00:02:00"],
    [2, "n/a", "00:00:02:00"],
  ])("%s s at %s fps is %s", (duration, fps, text) => {
    expect(timecode(duration, fps)).toBe(text);
  });
});
