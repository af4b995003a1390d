import { describe, expect, it } from "vitest";
import { imageToolName, revealWords, setupWords } from "./platform_words";

describe("platform words", () => {
  it.each([
    ["macos", "Visa i Finder ›", "Visa i Finder", "klarvo behöver två verktyg för att fungera", "Båda är gratis och säkra.", "sips"],
    ["linux", "Visa i filhanteraren ›", "Visa i filhanteraren", "klarvo behöver ffmpeg för att fungera", "Det är gratis och säkert.", "libvips"],
  ] as const)("on %s", (platform, text, title, heading, lead, tool) => {
    expect(revealWords(platform)).toEqual({ text, title });
    expect(setupWords(platform)).toEqual({ heading, lead });
    expect(imageToolName(platform)).toBe(tool);
  });
});
