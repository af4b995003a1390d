// A thousand cards arriving one by one each cost the page a render of the list, and the renders
// followed one another without a frame between them. Arrivals and their answers are therefore
// collected and applied once per frame, as many as fit in a small time budget, so the page keeps
// painting and answering while a large drop comes in.

export interface FrameSlicesOptions {
  /** Milliseconds of each frame the changes and their render may take. */
  budgetMs: number;
  /** Renders what the changes applied so far did (Svelte's flushSync in the page). */
  render: () => void;
  /** Calls back before the next frame. */
  nextFrame: (callback: () => void) => void;
  now: () => number;
}

export interface FrameSlices {
  /** Applies `change` in a later frame, after every change added before it. */
  add(change: () => void): void;
  /** How many changes wait for a frame. */
  waiting(): number;
}

export function frameSlices(options: FrameSlicesOptions): FrameSlices {
  const queue: Array<() => void> = [];
  let head = 0;
  let scheduled = false;
  // What one change and its share of the render took in the frame before; the render's cost shows
  // only after it, so the next frame takes as many changes as that cost leaves room for. A frame of
  // cheap changes (answers) says little of dear ones (new cards), so a frame takes at most twice
  // as many as the one before.
  let costPerChange = 0;
  let lastTake = 1;

  const waiting = () => queue.length - head;

  const slice = () => {
    scheduled = false;
    const start = options.now();
    const fits = costPerChange > 0 ? Math.floor(options.budgetMs / costPerChange) : 1;
    const take = Math.max(1, Math.min(fits, lastTake * 2));
    const end = Math.min(queue.length, head + take);
    let applied = 0;
    try {
      while (head < end) {
        const change = queue[head];
        head += 1;
        applied += 1;
        change();
      }
      options.render();
    } finally {
      // A change that throws loses only itself; the rest still arrive.
      costPerChange = (options.now() - start) / Math.max(1, applied);
      lastTake = Math.max(1, applied);
      if (head === queue.length) {
        queue.length = 0;
        head = 0;
      }
      if (waiting() > 0) schedule();
    }
  };

  const schedule = () => {
    if (scheduled) return;
    scheduled = true;
    options.nextFrame(slice);
  };

  return {
    add(change) {
      queue.push(change);
      schedule();
    },
    waiting,
  };
}

/** The next animation frame, or a task where the page paints no frames (tests, a hidden page). */
export function nextFrame(callback: () => void): void {
  const visible = typeof document === "undefined" || document.visibilityState !== "hidden";
  if (typeof requestAnimationFrame === "function" && visible) requestAnimationFrame(() => callback());
  else setTimeout(callback, 0);
}
