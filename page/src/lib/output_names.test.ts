import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { newDropItem, type DropItem, type ItemPatch } from "./items";
import { namesPerCallDuringADrop, refreshOutputs } from "./output_names";
import { answerPredictions, settle } from "./test_predictions";
import { app, itemById, patchItem } from "./state.svelte";
import type { Preset } from "./types";

const clip = (jobId: string): DropItem =>
  newDropItem({ path: `/v/${jobId}.mov`, label: `${jobId}.mov`, kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, jobId);

const preset = (id: string) => ({ id, name: id, kind: { kind: "video" }, args: [], out_ext: "mp4", out_suffix: "" }) as unknown as Preset;

// The requests of each predict_outputs call, by card path.
let calls: string[][];

beforeEach(() => {
  calls = [];
  app.presets = [preset("video_h264_mp4")];
  app.items = [];
  app.analysing = 0;
  answerPredictions(bridge.invoke, () => calls);
  refreshOutputs(); // forget the cards of the test before
});


async function refreshAfter(change: () => void): Promise<string[][]> {
  calls = [];
  change();
  refreshOutputs();
  await settle();
  return calls;
}

describe("predicting output names", () => {
  it("asks for the cards that arrive, all in one call, and answers each card", async () => {
    expect(await refreshAfter(() => (app.items = [clip("a"), clip("b"), clip("c")]))).toEqual([["/v/a.mov", "/v/b.mov", "/v/c.mov"]]);
    expect(app.items.map((item) => item.output_name)).toEqual(["a_crf20.mp4", "b_crf20.mp4", "c_crf20.mp4"]);
  });

  it.each<[string, () => void, string[][]]>([
    ["nothing changed", () => {}, []],
    ["a field that is no part of a name", () => patchItem("b", { open_section: "info", detail_open: true }), []],
    ["one card's naming field", () => patchItem("b", { crf: 18 }), [["/v/b.mov"]]],
    ["two cards' naming fields", () => (patchItem("a", { crf: 30 }), patchItem("c", { scale_half: true })), [["/v/a.mov", "/v/c.mov"]]],
    ["a card dropped on the list", () => app.items.push(clip("d")), [["/v/d.mov"]]],
    ["a card removed", () => (app.items = app.items.filter((item) => item.job_id !== "a")), []],
    ["the preset list", () => (app.presets = [...app.presets, preset("video_hevc_mp4")]), [["/v/a.mov", "/v/b.mov", "/v/c.mov"]]],
  ])("after %s, asks only for what changed", async (_label, change, expected) => {
    app.items = [clip("a"), clip("b"), clip("c")];
    refreshOutputs();
    await settle();
    expect(await refreshAfter(change)).toEqual(expected);
  });

  it("asks for the cards that arrive one by one while a call is under way together in the next call", async () => {
    const answer = bridge.invoke.getMockImplementation()!;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    bridge.invoke.mockImplementationOnce(async (cmd, args) => (await held, answer(cmd, args)));
    calls = [];
    for (const id of ["a", "b", "c", "d"]) {
      app.items.push(clip(id));
      refreshOutputs();
    }
    release();
    await vi.waitFor(() => expect(itemById("d")!.output_name).toBe("d_crf20.mp4"));
    expect(calls).toEqual([["/v/a.mov"], ["/v/b.mov", "/v/c.mov", "/v/d.mov"]]);
  });

  it("while a drop is analysed, asks for arriving cards a few at a time and at once for a changed setting", async () => {
    app.items = [clip("a")];
    refreshOutputs();
    await settle();
    const arrivals = Array.from({ length: namesPerCallDuringADrop + 3 }, (_, i) => `n${i}`);
    calls = [];
    app.analysing = arrivals.length;
    for (const id of arrivals) {
      app.analysing -= 1;
      app.items.push(clip(id));
      refreshOutputs();
      await settle();
      if (id === "n1") {
        patchItem("a", { crf: 18 });
        refreshOutputs();
        await settle();
      }
    }
    const paths = (ids: string[]) => ids.map((id) => `/v/${id}.mov`);
    expect(calls).toEqual([
      paths(["n0", "n1", "a"]),
      paths(arrivals.slice(2, 2 + namesPerCallDuringADrop)),
      paths(arrivals.slice(2 + namesPerCallDuringADrop)),
    ]);
  });

  it("takes no answer for settings the card has left, and asks again for a setting it returns to", async () => {
    app.items = [clip("a")];
    refreshOutputs();
    await settle();
    const crf = (value: number): ItemPatch => ({ crf: value });
    patchItem("a", crf(18));
    refreshOutputs(); // the answer for crf 18 is under way ...
    patchItem("a", crf(24));
    refreshOutputs(); // ... when the card moves on
    await settle();
    expect(itemById("a")!.output_name).toBe("a_crf24.mp4");
  });

  it("notes on the card a name it could not get even on the second try, and asks again at the next refresh", async () => {
    bridge.invoke.mockImplementation(async (cmd) => {
      if (cmd === "predict_outputs") throw "net::ERR_INSUFFICIENT_RESOURCES";
      return false;
    });
    app.items = [clip("a")];
    refreshOutputs();
    await vi.waitFor(() => expect(itemById("a")!.unanswered).toEqual(["filnamn"]));
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
    bridge.invoke.mockImplementation(async (cmd, args) =>
      cmd === "predict_outputs" ? (args as { reqs: unknown[] }).reqs.map(() => "/v/a_crf20.mp4") : false,
    );
    refreshOutputs();
    await settle();
    expect(itemById("a")).toMatchObject({ output_name: "a_crf20.mp4", unanswered: [] });
  });
});
