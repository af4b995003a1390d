import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn<(cmd: string, args?: unknown) => Promise<unknown>>(), inWindow: true }));
vi.mock("./bridge", () => bridge);

import { clearDone, removeItem } from "./actions";
import { batchSummary } from "./batch";
import { cancelItem, loadConcurrency, runAll, runItem, setConcurrency } from "./jobs";
import { newDropItem, type DropItem } from "./items";
import { answerReplacing, replaceQuestion, type ReplaceChoice } from "./replace_question.svelte";
import { app, itemById } from "./state.svelte";
import type { JobRequest, JobResult, OutputState, OutputStateRequest } from "./types";

// A native side whose jobs end when the test says so; cancel_job ends a running one as "avbruten".
// output_states answers from `atOutput`, by output path ("none" where it names nothing); same_outputs
// from `sameFile`, each output's file as the native side would resolve it (the path itself otherwise).
const running = new Map<string, (result: JobResult) => void>();
const started: JobRequest[] = [];
const atOutput = new Map<string, OutputState>();
const sameFile = new Map<string, string>();
const answer = (job_id: string, ok: boolean, message: string): JobResult => ({ job_id, ok, message, output_path: null });

function native(cmd: string, args?: unknown): Promise<unknown> {
  const a = args as { req: JobRequest; job_id: string };
  switch (cmd) {
    case "run_job":
      started.push(a.req);
      return new Promise((resolve) => running.set(a.req.job_id, resolve));
    case "same_outputs": {
      const files = (args as { paths: string[] }).paths.map((path) => sameFile.get(path) ?? path);
      return Promise.resolve(files.map((file, i) => (file !== "" && files.indexOf(file) < i ? files.indexOf(file) : null)));
    }
    case "output_states":
      return Promise.resolve((args as { reqs: OutputStateRequest[] }).reqs.map((req) => atOutput.get(req.output) ?? "none"));
    case "cancel_job": {
      const stop = running.get(a.job_id);
      stop?.(answer(a.job_id, false, "avbruten"));
      return Promise.resolve(stop !== undefined);
    }
    default:
      return Promise.resolve(null);
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

async function finish(jobId: string, ok = true) {
  running.get(jobId)!(answer(jobId, ok, ok ? "klar" : "ffmpeg avslutade med kod 1"));
  running.delete(jobId);
  await settle();
}

const clip = (jobId: string, fields: Partial<DropItem> = {}): DropItem => ({
  ...newDropItem({ path: `/m/${jobId}.mov`, label: `${jobId}.mov`, kind: "video", png_count: null, width: 8, height: 8, has_audio: false }, jobId),
  ...fields,
});

async function runItemStarted(jobId: string) {
  void runItem(jobId);
  await settle();
}

/** "Kör alla" over fresh clips with these ids, `n` at once, once the first jobs have started. */
async function runAllOf(n: number, ...ids: string[]) {
  app.concurrency = n;
  app.items = ids.map((id) => clip(id));
  runAll();
  await settle();
}

const statuses = () => app.items.map((item) => item.status);
const calls = (cmd: string) => bridge.invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

beforeEach(() => {
  bridge.invoke.mockReset().mockImplementation(native);
  bridge.inWindow = true;
  started.length = 0;
  atOutput.clear();
  sameFile.clear();
  app.items = [];
  app.queue = [];
  app.batch = null;
  app.presets = [];
  app.concurrency = 2;
});

afterEach(async () => {
  // Whatever a test left running or queued ends, so that the next one starts on an empty queue.
  while (running.size > 0) await finish(running.keys().next().value!);
});

describe("Kör alla", () => {
  it("runs at most N at once, each with its own settings, and tells the window when the last one ends", async () => {
    const text = newDropItem({ path: "/m/t.txt", label: "t.txt", kind: "unknown", png_count: null, width: null, height: null, has_audio: null }, "t");
    app.items = [
      clip("a", { crf: 18 }),
      clip("b", { crf: 20, status: "error" }),
      clip("c", { crf: 22 }),
      clip("d", { crf: 24 }),
      clip("e", { status: "done" }),
      text,
    ];
    runAll();
    await settle();
    expect(statuses()).toEqual(["running", "running", "queued", "queued", "done", "idle"]);
    await finish("a");
    expect(statuses().slice(0, 4)).toEqual(["done", "running", "running", "queued"]);
    await finish("b", false);
    await finish("c");
    await finish("d");
    expect(started.map((req) => [req.job_id, req.video_options?.crf])).toEqual([["a", 18], ["b", 20], ["c", 22], ["d", 24]]);
    expect(statuses().slice(0, 4)).toEqual(["done", "error", "done", "done"]);
    expect(calls("notify_batch_done")).toEqual([{ done: 3, failed: 1 }]);
    expect(app.batch).toEqual({ ids: ["a", "b", "c", "d"], outcomes: { a: "done", b: "failed", c: "done", d: "done" }, running: false });
  });

  it("still counts the done jobs that rensa klara took off the list", async () => {
    await runAllOf(1, "a", "b");
    await finish("a");
    clearDone();
    expect([app.items.length, batchSummary(app.batch)]).toEqual([1, "1 av 2 klara"]);
    await finish("b");
    expect(calls("notify_batch_done")).toEqual([{ done: 2, failed: 0 }]);
  });

  it("in a browser ends with the summary alone", async () => {
    bridge.inWindow = false;
    await runAllOf(2, "a", "b");
    await finish("a");
    await finish("b");
    expect(app.batch?.running).toBe(false);
    expect(calls("notify_batch_done")).toEqual([]);
  });

  it("takes more items, and its own failed ones once more, into a batch that still runs", async () => {
    await runAllOf(1, "a", "b", "c");
    await finish("a", false);
    app.items.push(clip("d"));
    await runAll();
    expect(statuses()).toEqual(["queued", "running", "queued", "queued"]);
    expect(batchSummary(app.batch)).toBe("0 av 4 klara");
  });

  it("starts waiting jobs as soon as more may run at once", async () => {
    await runAllOf(1, "a", "b", "c");
    setConcurrency(4);
    await settle();
    expect(statuses()).toEqual(["running", "running", "running"]);
  });

  it.each(["missing", "unreadable"] as const)("leaves out a path that was %s when it arrived", async (kind) => {
    const gone = newDropItem({ path: "/m/gone.mov", label: "gone.mov", kind, png_count: null, width: null, height: null, has_audio: null }, "g");
    app.items = [gone, clip("a")];
    await runAll();
    await settle();
    expect([started.map((req) => req.job_id), itemById("g")!.status]).toEqual([["a"], "idle"]);
  });

  it("leaves a single Kör outside the queue: it starts at once", async () => {
    await runAllOf(1, "a", "b");
    app.items.push(clip("c"));
    await runItemStarted("c");
    expect(statuses()).toEqual(["running", "queued", "running"]);
  });
});

describe("Kör alla over files already there", () => {
  // Clips a–d, each with its output named; `states` is what sits at each one's output.
  function clipsWith(states: Record<string, OutputState>) {
    app.items = ["a", "b", "c", "d"].map((id) => clip(id, { output_path: `/m/${id}_h264_crf20.mp4`, output_name: `${id}_h264_crf20.mp4` }));
    for (const [id, state] of Object.entries(states)) atOutput.set(`/m/${id}_h264_crf20.mp4`, state);
  }

  // "Kör alla" with `choice` as the answer to its question; the ids it started, and the question's names.
  async function runAllAnswering(choice: ReplaceChoice) {
    app.concurrency = 8;
    const done = runAll();
    await vi.waitFor(() => expect(replaceQuestion.files).not.toBe(null));
    const asked = replaceQuestion.files;
    answerReplacing(choice);
    await done;
    await settle();
    return { ran: started.map((req) => req.job_id), asked };
  }

  it.each<[ReplaceChoice, string[]]>([
    ["replace", ["a", "b", "c", "d"]],
    ["skip", ["a", "c"]],
    ["cancel", []],
  ])("asks once about the files klarvo did not write; %s runs %j", async (choice, ran) => {
    clipsWith({ b: "foreign", d: "foreign", c: "own" });
    expect(await runAllAnswering(choice)).toEqual({ ran, asked: ["b_h264_crf20.mp4", "d_h264_crf20.mp4"] });
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === "output_states")).toHaveLength(1);
    expect(statuses()).toEqual(app.items.map((item) => (ran.includes(item.job_id) ? "running" : "idle")));
  });

  it("runs at once without a question over klarvo's own earlier outputs and free names, and leaves out a folder at an output name", async () => {
    clipsWith({ a: "own", c: "not_a_file" });
    app.concurrency = 8;
    await runAll();
    await settle();
    expect([replaceQuestion.files, started.map((req) => req.job_id)]).toEqual([null, ["a", "b", "d"]]);
  });

  it("runs a card whose output name a folder had taken once the fresh look finds it gone", async () => {
    clipsWith({});
    const a = itemById("a")!;
    a.output_look = { output: a.output_path, preset_id: a.preset_id, state: "not_a_file" };
    app.concurrency = 8;
    await runAll();
    await settle();
    expect(started.map((req) => req.job_id)).toEqual(["a", "b", "c", "d"]);
  });

  it("takes no second press while it asks", async () => {
    clipsWith({ a: "foreign" });
    app.concurrency = 8;
    const first = runAll();
    await vi.waitFor(() => expect(replaceQuestion.files).not.toBe(null));
    await runAll();
    answerReplacing("skip");
    await first;
    await settle();
    expect(started.map((req) => req.job_id).sort()).toEqual(["b", "c", "d"]);
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd === "output_states")).toHaveLength(1);
  });

  it("refuses the later of two cards whose outputs are one file through a link, as the native side tells, and runs the rest", async () => {
    clipsWith({});
    sameFile.set("/m/c_h264_crf20.mp4", "/m/a_h264_crf20.mp4");
    app.concurrency = 8;
    await runAll();
    await settle();
    expect(started.map((req) => req.job_id)).toEqual(["a", "b", "d"]);
    expect(itemById("c")).toMatchObject({ status: "error", message_text: { key: "job.same_output", values: { source: "a.mov" } } });
  });

  it("runs a single Kör over someone else's file without asking: the card's note was the warning", async () => {
    clipsWith({ a: "foreign" });
    await runItemStarted("a");
    expect([replaceQuestion.files, started.map((req) => req.job_id)]).toEqual([null, ["a"]]);
  });
});

describe("Avbryt", () => {
  it("keeps a queued job from ever starting", async () => {
    await runAllOf(1, "a", "b", "c");
    cancelItem("b");
    expect(itemById("b")).toMatchObject({ status: "error", message: "avbruten" });
    await finish("a");
    await finish("c");
    expect(started.map((req) => req.job_id)).toEqual(["a", "c"]);
    expect(calls("cancel_job")).toEqual([]);
    expect(calls("notify_batch_done")).toEqual([{ done: 2, failed: 0 }]);
    expect(batchSummary(app.batch)).toBe("2 av 3 klara · 1 avbruten");
  });

  it("counts a stopped running job of a batch as cancelled, apart from a failure", async () => {
    await runAllOf(3, "a", "b", "c");
    cancelItem("a");
    await settle();
    await finish("b", false);
    await finish("c");
    expect(batchSummary(app.batch)).toBe("1 av 3 klara · 1 avbruten · 1 fel");
    expect(calls("notify_batch_done")).toEqual([{ done: 1, failed: 1 }]);
  });

  it("stops a running job through cancel_job, and the item can run again", async () => {
    app.items = [clip("a")];
    await runItemStarted("a");
    cancelItem("a");
    await settle();
    expect(calls("cancel_job")).toEqual([{ job_id: "a" }]);
    expect(itemById("a")).toMatchObject({ status: "error", message: "avbruten" });
    await runItemStarted("a");
    expect(itemById("a")).toMatchObject({ status: "running", message: "" });
  });

  it("comes with the removal of a card", async () => {
    await runAllOf(1, "a", "b", "c");
    removeItem("a");
    removeItem("b");
    await settle();
    expect(calls("cancel_job")).toEqual([{ job_id: "a" }]);
    expect(app.items.map((item) => item.job_id)).toEqual(["c"]);
    await finish("c");
    expect(started.map((req) => req.job_id)).toEqual(["a", "c"]);
    expect(calls("notify_batch_done")).toEqual([{ done: 1, failed: 0 }]);
  });
});

describe("the number of jobs at once", () => {
  it.each<[() => Promise<unknown>, number]>([
    [() => Promise.resolve({ cpu_count: 8 }), 4],
    [() => Promise.resolve({ cpu_count: 1 }), 1],
    [() => Promise.reject("command get_system_info not found"), 2],
  ])("follows the machine's processors (%#)", async (systemInfo, n) => {
    bridge.invoke.mockImplementation((cmd) => (cmd === "get_system_info" ? systemInfo() : Promise.resolve(null)));
    await loadConcurrency();
    expect(app.concurrency).toBe(n);
  });
});
