// @vitest-environment happy-dom
import { flushSync } from "svelte";
import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { newDropItem, type DropItem } from "./items";
import { doneIds, runnableIds, sharedOutputIds, watchCard } from "./list_values.svelte";
import { refreshOutputs } from "./output_names";
import { answerPredictions, settle } from "./test_predictions";
import { app, patchItem } from "./state.svelte";
import type { Preset } from "./types";

const clip = (jobId: string, path = `/v/${jobId}.mov`): DropItem =>
  newDropItem({ path, label: jobId, kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, jobId);

const preset = { id: "video_h264_mp4", name: "H.264", kind: { kind: "video" }, args: [], out_ext: "mp4", out_suffix: "" } as unknown as Preset;

// The requests of each predict_outputs call, by card path.
let calls: string[][];

beforeEach(() => {
  calls = [];
  app.presets = [preset];
  app.items = [];
  app.analysing = 0;
  answerPredictions(bridge.invoke, () => calls);
  refreshOutputs(); // forget the cards of the test before
});


// Cards as the list shows them: each watched for as long as it is listed.
function listed(...items: DropItem[]) {
  app.items = items;
  const stop = $effect.root(() => {
    for (let i = 0; i < items.length; i += 1) watchCard(() => app.items[i]);
  });
  flushSync();
  return stop;
}

describe("the list's values, kept by each card", () => {
  it("counts the cards that can run and those done, as their status changes, and forgets a card that leaves", () => {
    const stop = listed(clip("a"), clip("b"), clip("c"));
    expect([...runnableIds].sort()).toEqual(["a", "b", "c"]);
    patchItem("a", { status: "running" });
    patchItem("b", { status: "done" });
    flushSync();
    expect([...runnableIds]).toEqual(["c"]);
    expect([...doneIds]).toEqual(["b"]);
    stop();
    expect([runnableIds.size, doneIds.size]).toEqual([0, 0]);
  });

  it("notes the cards that would write the same file, and stops when one takes another name", async () => {
    const stop = listed(clip("a", "/v/x.mov"), clip("b", "/v/x.mov"), clip("c"));
    await settle(); // the names are answered
    flushSync();
    expect([...sharedOutputIds].sort()).toEqual(["a", "b"]);
    patchItem("b", { crf: 18 });
    flushSync();
    await settle();
    flushSync();
    expect(sharedOutputIds.size).toBe(0);
    stop();
  });

  it("asks for the names of the cards that arrive in one call, then only for a card whose naming field changed", async () => {
    const stop = listed(clip("a"), clip("b"));
    await settle();
    expect(calls).toEqual([["/v/a.mov", "/v/b.mov"]]);
    expect(app.items.map((item) => item.output_name)).toEqual(["a_crf20.mp4", "b_crf20.mp4"]);
    calls = [];
    patchItem("a", { open_section: "info" });
    patchItem("b", { crf: 18 });
    flushSync();
    await settle();
    expect(calls).toEqual([["/v/b.mov"]]);
    stop();
  });
});
