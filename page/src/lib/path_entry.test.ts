import { describe, expect, it } from "vitest";
import { pathsFromText } from "./path_entry";

describe("paths from typed or pasted text", () => {
  it.each<[string, string[], string[]]>([
    ["/home/a/clip.mov", ["/home/a/clip.mov"], []],
    ["/m/a b.mov\n/m/frames\n", ["/m/a b.mov", "/m/frames"], []],
    ["  /m/a.mov  \r\n\r\n/m/b.png", ["/m/a.mov", "/m/b.png"], []],
    ["# copied\r\nfile:///m/m%C3%A5l%20bild.png\r\nfile://localhost/m/x.mov", ["/m/mål bild.png", "/m/x.mov"], []],
    ["clip.mov\n~/b.png\n/m/c.mov", ["/m/c.mov"], ["clip.mov", "~/b.png"]],
    ["https://example.org/a.mov\nfile://server/share/a.mov", [], ["https://example.org/a.mov", "file://server/share/a.mov"]],
    ["", [], []],
  ])("%j", (text, paths, rejected) => {
    expect(pathsFromText(text)).toEqual({ paths, rejected });
  });
});
