// A refused call whose reason is one of klarvo's texts: it keeps the key, so that the page shows the
// reason in its own language, and reads as the native side's words wherever it is turned into text.
import { say, type NativeText } from "./texts.svelte";

export class Refusal {
  constructor(
    readonly err: string,
    readonly text: NativeText,
  ) {}

  toString(): string {
    return say(this.text, this.err);
  }
}

/** What a failed call shows on its card: the native words, and their text where there is one. */
export function refusalMessage(failure: unknown): { message: string; text: NativeText | null } {
  if (failure instanceof Refusal) return { message: failure.err, text: failure.text };
  return { message: String(failure), text: null };
}
