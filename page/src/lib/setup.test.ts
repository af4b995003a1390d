import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BREW_COMMAND, pollEnvironment, setupSteps, type EnvFields } from "./setup";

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
