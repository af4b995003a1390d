// The page's main-thread tasks as Chromium's trace records them. The browser's own long-task reports
// leave out a task that only collects garbage, yet such a task stalls the page all the same; the
// trace's top-level tasks count every one.
import type { Session } from "../page/e2e/support";

type CDPSession = Awaited<ReturnType<ReturnType<Session["page"]["context"]>["newCDPSession"]>>;

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  args?: { name?: string };
}

/** Starts recording top-level tasks only, which costs the page little. */
export async function startTaskTrace(cdp: CDPSession): Promise<void> {
  await cdp.send("Tracing.start", { transferMode: "ReturnAsStream", traceConfig: { includedCategories: ["toplevel"] } });
}

async function readTrace(cdp: CDPSession): Promise<TraceEvent[]> {
  const done = new Promise<string>((resolve) => cdp.once("Tracing.tracingComplete", (event) => resolve(event.stream!)));
  await cdp.send("Tracing.end");
  const stream = await done;
  const chunks: string[] = [];
  for (;;) {
    const part = await cdp.send("IO.read", { handle: stream, size: 1 << 20 });
    chunks.push(part.base64Encoded ? Buffer.from(part.data, "base64").toString() : part.data);
    if (part.eof) break;
  }
  await cdp.send("IO.close", { handle: stream });
  const trace = JSON.parse(chunks.join("")) as TraceEvent[] | { traceEvents: TraceEvent[] };
  return Array.isArray(trace) ? trace : trace.traceEvents;
}

/**
 * Stops the recording; answers the durations in ms of the page's main-thread tasks that began after
 * the first `settleMs` of it (the renderer's main thread that ran the most tasks is the page's).
 */
export async function stopTaskTrace(cdp: CDPSession, settleMs: number): Promise<number[]> {
  const events = await readTrace(cdp);
  const mainThreads = new Set(
    events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const byThread = new Map<string, TraceEvent[]>();
  for (const e of events) {
    const thread = `${e.pid}:${e.tid}`;
    if (e.ph !== "X" || e.name !== "ThreadControllerImpl::RunTask" || !mainThreads.has(thread)) continue;
    const tasks = byThread.get(thread) ?? [];
    tasks.push(e);
    byThread.set(thread, tasks);
  }
  const tasks = [...byThread.values()].sort((a, b) => b.length - a.length)[0] ?? [];
  const start = tasks.reduce((earliest, e) => Math.min(earliest, e.ts), Infinity);
  return tasks.filter((e) => e.ts > start + settleMs * 1000).map((e) => (e.dur ?? 0) / 1000);
}
