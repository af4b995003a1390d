// What the tests of output names share: a native side that names each clip after its crf and notes
// the requests of each predict_outputs call, and a wait for the answers to reach their cards.
import type { Mock } from "vitest";
import type { PredictRequest } from "./types";

type Invoke = Mock<(cmd: string, args?: unknown) => Promise<unknown>>;

/** Answers predict_outputs on `invoke` and pushes each call's requests, by card path, to `calls()`. */
export function answerPredictions(invoke: Invoke, calls: () => string[][]): void {
  invoke.mockReset().mockImplementation(async (cmd, args) => {
    if (cmd !== "predict_outputs") return false;
    const reqs = (args as { reqs: PredictRequest[] }).reqs;
    calls().push(reqs.map((req) => req.path));
    return reqs.map((req) => req.path.replace(/\.mov$/, `_crf${req.video_options?.crf}.mp4`));
  });
}

/** Answers reach the cards a frame's share at a time (a task each, where no frames are drawn). */
export async function settle(): Promise<void> {
  for (let task = 0; task < 10; task += 1) await new Promise((r) => setTimeout(r, 0));
}
