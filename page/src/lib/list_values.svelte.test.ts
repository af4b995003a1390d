// @vitest-environment happy-dom
import { flushSync } from "svelte";
import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>() }));
vi.mock("./bridge", () => bridge);

import { newDropItem, type DropItem } from "./items";
import { removeItem } from "./actions";
import { runAll, runItem } from "./jobs";
import { doneIds, runnableIds, shareOf, watchCard } from "./list_values.svelte";
import { refreshOutputs } from "./output_names";
import { answerPredictions, settle } from "./test_predictions";
import { app, itemById, patchItem } from "./state.svelte";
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


// The listed cards that share their output with another, and each one held back with the card that keeps the file.
const sharedIds = () => app.items.map((item) => item.job_id).filter((id) => shareOf(id).shared);
const held = () => Object.fromEntries(app.items.map((item) => [item.job_id, shareOf(item.job_id).holder]).filter(([, holder]) => holder !== ""));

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
    expect(sharedIds()).toEqual(["a", "b"]);
    patchItem("b", { crf: 18 });
    flushSync();
    await settle();
    flushSync();
    expect(sharedIds()).toEqual([]);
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

  describe("cards that would write one file", () => {
    // Cards as the list's keyed blocks show them: each watched on its own, and no longer once removed.
    function shown(...items: DropItem[]) {
      app.items = items;
      const roots = new Map(app.items.map((item) => [item.job_id, $effect.root(() => watchCard(() => item))]));
      flushSync();
      return {
        remove(jobId: string) {
          removeItem(jobId);
          roots.get(jobId)!();
          roots.delete(jobId);
          flushSync();
        },
        stop: () => roots.forEach((stop) => stop()),
      };
    }

    // Jobs that never end, so that what started stays running.
    let ran: string[];
    beforeEach(() => {
      ran = [];
      const predictions = bridge.invoke.getMockImplementation()!;
      bridge.invoke.mockImplementation((cmd, args) => {
        if (cmd === "output_states") return Promise.resolve((args as { reqs: unknown[] }).reqs.map(() => "none"));
        if (cmd !== "run_job") return predictions(cmd, args);
        ran.push((args as { req: { job_id: string } }).req.job_id);
        return new Promise(() => {});
      });
      app.queue = [];
      app.batch = null;
      app.concurrency = 8;
    });


    it("let only the first run: its Kör and Kör alla take it alone, and the others wait", async () => {
      const list = shown(clip("a", "/v/x.mov"), clip("b", "/v/x.mov"), clip("c", "/v/x.mov"), clip("d"));
      await settle();
      flushSync();
      expect([held(), [...runnableIds].sort()]).toEqual([{ b: "a", c: "a" }, ["a", "d"]]);
      await runItem("b");
      expect(ran).toEqual([]);
      await runAll();
      flushSync();
      expect([ran, app.items.map((item) => item.status)]).toEqual([["a", "d"], ["running", "idle", "idle", "running"]]);
      list.stop();
    });

    it("let the next card run once the first is removed, and one whose preset or options changed", async () => {
      const list = shown(clip("a", "/v/x.mov"), clip("b", "/v/x.mov"), clip("c", "/v/x.mov"));
      await settle();
      flushSync();
      patchItem("c", { crf: 18 });
      flushSync();
      await settle();
      flushSync();
      expect(held()).toEqual({ b: "a" });
      list.remove("a");
      expect([held(), sharedIds()]).toEqual([{}, []]);
      void runItem("b");
      void runItem("c");
      await settle();
      expect(ran).toEqual(["b", "c"]);
      list.stop();
    });

    it("keep the file with the card whose job runs, whatever its place", async () => {
      const list = shown(clip("a", "/v/x.mov"), clip("b", "/v/x.mov"));
      patchItem("a", { crf: 18 });
      await settle();
      flushSync();
      void runItem("b");
      await settle();
      flushSync();
      patchItem("a", { crf: 20 }); // now the same name as b's running job
      flushSync();
      await settle();
      flushSync();
      expect([held(), itemById("b")!.status]).toEqual([{ a: "b" }, "running"]);
      void runItem("a");
      await settle();
      expect(ran).toEqual(["b"]);
      list.stop();
    });
  });
});
