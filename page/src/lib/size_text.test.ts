import { describe, expect, it } from "vitest";
import { sizeText } from "./size_text";

describe("sizeText", () => {
  it.each<[number | null | undefined, string]>([
    [null, ""],
    [undefined, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"],
    [1331, "1.3 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
    [3000000000, "2.79 GB"],
    [1084479242, "1.01 GB"],
  ])("%s bytes show %s", (bytes, text) => {
    expect(sizeText(bytes, "en")).toBe(text);
    expect(sizeText(bytes, "sv")).toBe(text.replace(".", ","));
  });
});
