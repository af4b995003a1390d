// The page's one queue of arriving changes: new cards, and the answers that fill them in, reach the
// list a frame's budget at a time (see frame_slices.ts).
import { flushSync } from "svelte";
import { frameSlices, nextFrame } from "./frame_slices";

/** Milliseconds of a frame that arriving changes and their render may take. */
const budgetMs = 8;

const arrivals = frameSlices({ budgetMs, render: flushSync, nextFrame, now: () => performance.now() });

/** Applies `change` in a coming frame, after every change that arrived before it. */
export function arrive(change: () => void): void {
  arrivals.add(change);
}
