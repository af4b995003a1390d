import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BREW_COMMAND, copyConfirmation, pollEnvironment, setupSteps, type CopyKey, type EnvFields } from "./setup";

describe("setupSteps", () => {
  it.each<[string, EnvFields, "macos" | "linux", unknown[]]>([
    [
      "macOS without Homebrew",
      { ready: false, brew: null },
      "macos",
      [
        { key: "brew", state: "todo", number: "1", command: BREW_COMMAND },
        { key: "ffmpeg", number: "2", command: "brew install ffmpeg", enabled: false },
      ],
    ],
    [
      "macOS with an empty brew path",
      { ready: false, brew: "" },
      "macos",
      [
        { key: "brew", state: "todo", number: "1", command: BREW_COMMAND },
        { key: "ffmpeg", number: "2", command: "brew install ffmpeg", enabled: false },
      ],
    ],
    [
      "macOS with Homebrew",
      { ready: false, brew: "/opt/homebrew/bin/brew" },
      "macos",
      [
        { key: "brew", state: "done" },
        { key: "ffmpeg", number: "1", command: "brew install ffmpeg", enabled: true },
      ],
    ],
    ["Linux", { ready: false, brew: null }, "linux", [{ key: "ffmpeg", number: "1", command: "sudo apt install ffmpeg", enabled: true }]],
  ])("%s", (_name, env, platform, steps) => {
    expect(setupSteps(env, platform)).toEqual(steps);
  });

  it("installs Homebrew with its published one-line installer", () => {
    expect(BREW_COMMAND).toBe(
      '/bin/bash -c "$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)"',
    );
  });
});

describe("pollEnvironment", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("re-checks every 3000 ms until the tools are ready, then stops", async () => {
    const answers: EnvFields[] = [
      { ready: false, brew: null },
      { ready: false, brew: "/opt/homebrew/bin/brew" },
      { ready: true, brew: "/opt/homebrew/bin/brew" },
    ];
    const check = vi.fn(async () => answers.shift()!);
    const seen: EnvFields[] = [];
    const ready = vi.fn();
    pollEnvironment(check, (env) => seen.push(env), ready);

    await vi.advanceTimersByTimeAsync(2999);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.map((env) => env.brew)).toEqual([null]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(seen.map((env) => env.brew)).toEqual([null, "/opt/homebrew/bin/brew"]);
    expect(ready).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(ready).toHaveBeenCalledWith({ ready: true, brew: "/opt/homebrew/bin/brew" });
    await vi.advanceTimersByTimeAsync(30000);
    expect(check).toHaveBeenCalledTimes(3);
  });

  it("keeps polling after a failed check and skips ticks while a check is out", async () => {
    let release: (env: EnvFields) => void = () => {};
    const check = vi
      .fn<() => Promise<EnvFields>>()
      .mockRejectedValueOnce("no answer")
      .mockImplementationOnce(() => new Promise((resolve) => (release = resolve)))
      .mockResolvedValue({ ready: true, brew: null });
    const ready = vi.fn();
    pollEnvironment(check, () => {}, ready);
    await vi.advanceTimersByTimeAsync(6000);
    expect(check).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(9000);
    expect(check).toHaveBeenCalledTimes(2);
    release({ ready: false, brew: null });
    await vi.advanceTimersByTimeAsync(3000);
    expect(check).toHaveBeenCalledTimes(3);
    expect(ready).toHaveBeenCalledOnce();
  });

  it("ignores an answer that arrives after it was stopped", async () => {
    let release: (env: EnvFields) => void = () => {};
    const onanswer = vi.fn();
    const stop = pollEnvironment(() => new Promise((resolve) => (release = resolve)), onanswer, () => {});
    await vi.advanceTimersByTimeAsync(3000);
    stop();
    release({ ready: true, brew: null });
    await vi.advanceTimersByTimeAsync(3000);
    expect(onanswer).not.toHaveBeenCalled();
  });
});

describe("copyConfirmation", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup(write: (text: string) => Promise<void> = async () => {}) {
    const shown: (CopyKey | null)[] = [];
    const written: string[] = [];
    const copy = copyConfirmation(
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

  it.each<[CopyKey, CopyKey]>([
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
    await copy("brew", BREW_COMMAND);
    await vi.advanceTimersByTimeAsync(2000);
    expect(shown).toEqual([]);
  });
});
