import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { copyConfirmation } from "./copy";

type Key = "brew" | "ffmpeg";

describe("copyConfirmation", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(write: (text: string) => Promise<void> = async () => {}) {
    const shown: (Key | null)[] = [];
    const written: string[] = [];
    const copy = copyConfirmation<Key>(
      async (text) => {
        written.push(text);
        await write(text);
      },
      (key) => shown.push(key),
    );
    return { copy, shown, written };
  }

  it("shows the check mark for 1500 ms after the write", async () => {
    const { copy, shown, written } = setup();
    await copy("ffmpeg", "brew install ffmpeg");
    expect(written).toEqual(["brew install ffmpeg"]);
    expect(shown).toEqual(["ffmpeg"]);
    await vi.advanceTimersByTimeAsync(1499);
    expect(shown).toEqual(["ffmpeg"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown).toEqual(["ffmpeg", null]);
  });

  it.each<[Key, Key]>([
    ["brew", "ffmpeg"],
    ["ffmpeg", "ffmpeg"],
  ])("a second copy (%s, then %s) keeps its own 1500 ms", async (first, second) => {
    const { copy, shown } = setup();
    await copy(first, "a");
    await vi.advanceTimersByTimeAsync(1000);
    await copy(second, "b");
    expect(shown).toEqual([first, second]);
    await vi.advanceTimersByTimeAsync(1499);
    expect(shown).toEqual([first, second]);
    await vi.advanceTimersByTimeAsync(1);
    expect(shown).toEqual([first, second, null]);
  });

  it("shows nothing when the clipboard refuses the text", async () => {
    const { copy, shown } = setup(() => Promise.reject(new Error("denied")));
    await copy("brew", "curl …");
    await vi.advanceTimersByTimeAsync(2000);
    expect(shown).toEqual([]);
  });
});
