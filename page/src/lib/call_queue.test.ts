import { describe, expect, it } from "vitest";

import { callsInFlight, callsRunning, queued } from "./call_queue";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (why: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the call queue", () => {
  it("keeps a small number of calls under way however many wait, and runs every one", async () => {
    const answers = Array.from({ length: 40 }, () => deferred<number>());
    let started = 0;
    let most = 0;
    const results = answers.map((answer, i) =>
      queued(() => {
        started += 1;
        most = Math.max(most, callsRunning());
        return answer.promise.then(() => i);
      }),
    );
    await settle();
    expect(started).toBe(callsInFlight);
    for (const answer of answers) {
      answer.resolve(0);
      await settle();
    }
    expect(await Promise.all(results)).toEqual(answers.map((_, i) => i));
    expect(most).toBe(callsInFlight);
    expect(callsRunning()).toBe(0);
  });

  it("serves what shown cards lack before the analysis of cards to come", async () => {
    const blockers = Array.from({ length: callsInFlight }, () => deferred<void>());
    blockers.forEach((b) => void queued(() => b.promise));
    const order: string[] = [];
    const later = ["a", "b"].map((name) => queued(async () => void order.push(name), "later"));
    const first = ["thumb", "info"].map((name) => queued(async () => void order.push(name), "first"));
    blockers.forEach((b) => b.resolve());
    await Promise.all([...later, ...first]);
    expect(order).toEqual(["thumb", "info", "a", "b"]);
  });

  it.each<[string, Array<"fail" | "answer">, "answer" | "refused", number]>([
    ["answered at once", ["answer"], "answer", 1],
    ["failed once, answered on the retry", ["fail", "answer"], "answer", 2],
    ["failed twice: refused, not tried a third time", ["fail", "fail", "answer"], "refused", 2],
  ])("%s", async (_label, outcomes, expected, tries) => {
    let calls = 0;
    const result = await queued(async () => {
      const outcome = outcomes[calls++];
      if (outcome === "fail") throw "net::ERR_INSUFFICIENT_RESOURCES";
      return "answer" as const;
    }).catch(() => "refused" as const);
    expect([result, calls]).toEqual([expected, tries]);
    expect(callsRunning()).toBe(0);
  });
});
