// Every probe, thumbnail and name a drop asks for leaves the page through here. A drop of a thousand
// files would otherwise put thousands of calls on the wire at once: Chromium refuses them
// (net::ERR_INSUFFICIENT_RESOURCES) and the native side could only queue them behind its own slots.

/**
 * Calls under way at once: the native side's probe slots are never fewer than four, and a browser
 * keeps at most six connections to one host, one of which holds the event stream.
 */
export const callsInFlight = 4;

/** "first": what a card already shown still lacks; "later": the analysis of a card yet to come. */
export type Lane = "first" | "later";

const waiting: Record<Lane, Array<() => void>> = { first: [], later: [] };
let running = 0;

function startNext(): void {
  while (running < callsInFlight) {
    const start = waiting.first.shift() ?? waiting.later.shift();
    if (start === undefined) return;
    running += 1;
    start();
  }
}

// A call that fails once is tried once more; the second failure is the caller's to show.
async function withOneRetry<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch {
    return await call();
  }
}

/** Runs `call` when a place is free; settles as the call (or its one retry) does. */
export function queued<T>(call: () => Promise<T>, lane: Lane = "first"): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    waiting[lane].push(() => {
      withOneRetry(call)
        .then(resolve, reject)
        .finally(() => {
          running -= 1;
          startNext();
        });
    });
    startNext();
  });
}

/** How many calls are under way now (for tests and measurements). */
export function callsRunning(): number {
  return running;
}
