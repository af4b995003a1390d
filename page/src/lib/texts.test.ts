// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { formatNumber, languageOfTag, plural, say, setLanguage, t, type Language } from "./texts.svelte";

afterEach(() => setLanguage("sv"));

describe("languageOfTag", () => {
  it.each([
    ["sv", "sv"],
    ["sv-SE", "sv"],
    ["SV_fi", "sv"],
    ["en-US", "en"],
    ["de", "en"],
    ["svx", "en"],
    ["", "en"],
    [undefined, "en"],
  ])("%s speaks %s", (tag, expected) => {
    expect(languageOfTag(tag)).toBe(expected);
  });
});

describe("native texts", () => {
  const cases: [Language, Parameters<typeof say>[0], string][] = [
    ["sv", { key: "job.frames_encoded_deleted", values: { frames: 30, deleted: 30 } }, "30 frames kodade, 30 PNG raderade"],
    ["en", { key: "job.frames_encoded_deleted", values: { frames: 30, deleted: 30 } }, "30 frames encoded, 30 PNGs deleted"],
    ["sv", { key: "job.frame_mismatch", values: { encoded: 29, expected: 30 } }, "frame-mismatch (29/30). PNG behållna."],
    ["en", { key: "job.ffmpeg_exit", values: { code: 1 } }, "ffmpeg exited with code 1"],
    // A value that is itself a text is rendered in the same language.
    ["en", { key: "job.ffmpeg_exit", values: { code: { key: "job.frames_encoded", values: { frames: 2 } } } }, "ffmpeg exited with code 2 frames encoded"],
    // What the page cannot render shows the native side's own words.
    ["en", { key: "job.no_such_key", values: {} }, "native words"],
    ["en", { key: "job.ffmpeg_exit", values: { code: { key: "job.no_such_key" } } }, "native words"],
    ["en", undefined, "native words"],
    ["sv", null, "native words"],
  ];
  it.each(cases)("in %s, %j reads %s", (lang, text, expected) => {
    setLanguage(lang);
    expect(say(text, "native words")).toBe(expected);
  });
});

describe("numbers", () => {
  it.each([
    ["sv", 1.5, 1, "1,5"],
    ["en", 1.5, 1, "1.5"],
    ["sv", 12345.25, 2, "12345,25"],
    ["en", 0.05, 1, "0.1"],
    ["sv", 7, undefined, "7"],
  ] as const)("in %s, %d with %s decimals is %s", (lang, value, digits, expected) => {
    expect(formatNumber(value, digits, lang)).toBe(expected);
  });

  it("a template fills a fraction as its language writes it", () => {
    setLanguage("en");
    expect(say({ key: "job.ffmpeg_exit", values: { code: 2.5 } }, "")).toBe("ffmpeg exited with code 2.5");
    setLanguage("sv");
    expect(say({ key: "job.ffmpeg_exit", values: { code: 2.5 } }, "")).toBe("ffmpeg avslutade med kod 2,5");
  });
});

describe("the page's own texts", () => {
  it("a missing key shows itself, so a gap is seen at once", () => {
    expect(t("page.no_such_key")).toBe("page.no_such_key");
  });

  it.each([
    ["sv", 1, "1 avbruten"],
    ["sv", 2, "2 avbrutna"],
    ["en", 1, "1 cancelled"],
    ["en", 3, "3 cancelled"],
  ] as const)("in %s, %d cancelled reads %s", (lang, n, expected) => {
    setLanguage(lang);
    expect(plural("page.batch.cancelled", n)).toBe(expected);
  });

  it("the document's language follows", () => {
    setLanguage("en");
    expect(document.documentElement.lang).toBe("en");
  });
});
