// The texts the page's modules build, in both languages: Swedish exactly as it always read, English
// beside it with the values in the same places.
import { afterEach, describe, expect, it } from "vitest";
import { batchSummary } from "./batch";
import { keepSourceLabel, presetLabel, presetName, resolutionLabels } from "./labels";
import { crfOptions, transferOptions } from "./options";
import { ICC_ACTIONS } from "./image_options";
import { Refusal, refusalMessage } from "./refusal";
import { elapsedText, isCancelled, progressText, runButtonText, runFinished } from "./run";
import { lumaLine } from "./source_info";
import { setLanguage, type Language } from "./texts.svelte";
import { unansweredText } from "./unanswered";
import type { Preset } from "./types";

afterEach(() => setLanguage("sv"));

const batch = { ids: ["a", "b", "c", "d"], outcomes: { a: "done", b: "cancelled", c: "failed" } as const, running: true };
const mp4: Preset = { id: "video_h264_mp4", name: "Video → MP4 (h264)", kind: { kind: "video" }, args: [], out_ext: "mp4", out_suffix: "" };

const cases: [string, () => string, string, string][] = [
  ["batch summary", () => batchSummary({ ...batch, outcomes: { ...batch.outcomes } }), "1 av 4 klara · 1 avbruten · 1 fel", "1 of 4 done · 1 cancelled · 1 failed"],
  ["elapsed under a minute", () => elapsedText(0, 1500), "1,5 s", "1.5 s"],
  ["elapsed over a minute", () => elapsedText(0, 125000), "2 m 5 s", "2 m 5 s"],
  ["progress", () => progressText(15, 60), "15 / 60 frames (25%)", "15 / 60 frames (25%)"],
  ["run button", () => runButtonText("done"), "kör igen", "run again"],
  ["keep the source", () => keepSourceLabel("transfer", true, "bt709"), "behåll källan (bt709 · Rec.709)", "keep the source (bt709 · Rec.709)"],
  ["resolution", () => resolutionLabels(1920, 1080).join(" | "), "Original (1920×1080) | 50% (960×540)", "Original (1920×1080) | 50% (960×540)"],
  ["CRF menu", () => crfOptions[0].label, "18 — nästan utan tapp (filer blir stora)", "18 — nearly lossless (large files)"],
  ["colour menu", () => transferOptions[0].label, "behåll källan", "keep the source"],
  ["ICC action", () => `${ICC_ACTIONS[3].label}: ${ICC_ACTIONS[3].hint}`, "Ta bort: gör filen profil-lös", "Remove: leaves the file without a profile"],
  ["brightness", () => lumaLine({ y_min: 16, y_avg: 117.6, y_max: 235, range_guess: "limited" }), "ljushet min 16 · medel 118 · max 235", "brightness min 16 · mean 118 · max 235"],
  ["missing answers", () => unansweredText(["miniatyr", "filnamn"]), "fick inget svar: miniatyr, filnamn", "got no answer: thumbnail, output name"],
  ["a refused call", () => String(new Refusal("ffmpeg avslutade med kod 1", { key: "job.ffmpeg_exit", values: { code: 1 } })), "ffmpeg avslutade med kod 1", "ffmpeg exited with code 1"],
];

describe.each(["sv", "en"] as Language[])("in %s", (lang) => {
  it.each(cases)("%s", (_, text, swedish, english) => {
    setLanguage(lang);
    expect(text()).toBe(lang === "sv" ? swedish : english);
  });
});

describe("native words", () => {
  it("a preset the catalogue does not name yet keeps the native name", () => {
    setLanguage("en");
    const unnamed = { ...mp4, id: "no_such_preset" };
    expect(presetName(unnamed)).toBe("Video → MP4 (h264)");
    expect(presetLabel([unnamed], { kind: "video", preset_id: "no_such_preset", crf: 20 })).toBe("MP4 (h264)");
  });

  it.each([
    ["Bild → PNG", "PNG"],
    ["Image → PNG", "PNG"],
    ["PNG-sekvens → MP4", "PNG-sekvens → MP4"],
  ])("the chip shows %s as %s", (name, label) => {
    const png = { ...mp4, id: "no_such_image_preset", name, kind: { kind: "image" as const } };
    expect(presetLabel([png], { kind: "image", preset_id: png.id, crf: 20 })).toBe(label);
  });

  it("a job's answer keeps its text, so the card reads in the page's language", () => {
    const item = { total: 30, path: "/m/seq", output_path: "", output_name: "seq.mp4" };
    const text = { key: "job.frames_encoded_deleted", values: { frames: 30, deleted: 30 } };
    const patch = runFinished(item, { job_id: "j", ok: true, message: "30 frames kodade, 30 PNG raderade", text, output_path: "/m/seq.mp4" }, 1);
    expect([patch.message, patch.message_text]).toEqual(["30 frames kodade, 30 PNG raderade", text]);
  });

  it.each([
    [new Refusal("kan inte", { key: "job.ffmpeg_exit", values: { code: 2 } }), { message: "kan inte", text: { key: "job.ffmpeg_exit", values: { code: 2 } } }],
    ["command nope not found", { message: "command nope not found", text: null }],
  ])("a failed call %s shows its own words and its text", (failure, expected) => {
    expect(refusalMessage(failure)).toEqual(expected);
  });

  it.each([
    [{ message: "avbruten" }, true],
    [{ message: "stopped", text: { key: "job.stopped" } }, true],
    [{ message: "whatever", text: { key: "job.stopped", values: {} } }, true],
    [{ message: "cancelled" }, true],
    [{ message: "ffmpeg avslutade med kod 1", text: { key: "job.ffmpeg_exit", values: { code: 1 } } }, false],
  ])("%j is a cancelled job: %s", (result, cancelled) => {
    expect(isCancelled(result)).toBe(cancelled);
  });
});
