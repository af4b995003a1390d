// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushSync, mount, unmount } from "svelte";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string) => Promise<unknown>>(),
  writeText: vi.fn<(text: string) => Promise<void>>(),
}));
vi.mock("../lib/bridge", () => ({ ...bridge, platform: "macos" }));

import SetupScreen from "./SetupScreen.svelte";
import type { EnvFields } from "../lib/setup";

let component: Record<string, unknown> | undefined;

beforeEach(() => {
  vi.useFakeTimers();
  bridge.invoke.mockReset();
  bridge.writeText.mockReset().mockResolvedValue();
});

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

function show(env: EnvFields, platform: "macos" | "linux" = "macos") {
  const onready = vi.fn();
  component = mount(SetupScreen, { target: document.body, props: { env, onready, platform } });
  flushSync();
  return onready;
}

const steps = () =>
  [...document.querySelectorAll(".step")].map((step) => ({
    number: step.querySelector(".disc")?.textContent,
    title: step.querySelector("h2")?.textContent,
    command: step.querySelector("code")?.textContent ?? null,
    dimmed: step.classList.contains("dimmed"),
    copyDisabled: (step.querySelector("button.copy") as HTMLButtonElement | null)?.disabled ?? null,
  }));
const copyButtons = () => [...document.querySelectorAll<HTMLButtonElement>("button.copy")];
const checked = () => copyButtons().map((button) => button.querySelector("path") !== null);

describe("SetupScreen", () => {
  it("asks for Homebrew first and holds the ffmpeg step back until it is there", () => {
    show({ ready: false, brew: null });
    expect(steps()).toEqual([
      {
        number: "1",
        title: "Installera Homebrew",
        command: '/bin/bash -c "$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)"',
        dimmed: false,
        copyDisabled: false,
      },
      { number: "2", title: "Installera ffmpeg", command: "brew install ffmpeg", dimmed: true, copyDisabled: true },
    ]);
  });

  it("shows a found Homebrew as done", () => {
    show({ ready: false, brew: "/opt/homebrew/bin/brew" });
    expect(steps()).toEqual([
      { number: "✓", title: "Homebrew installerat", command: null, dimmed: false, copyDisabled: null },
      { number: "1", title: "Installera ffmpeg", command: "brew install ffmpeg", dimmed: false, copyDisabled: false },
    ]);
  });

  it("gives Linux the distribution's command and no Homebrew step", () => {
    show({ ready: false, brew: null }, "linux");
    expect(steps()).toEqual([
      { number: "1", title: "Installera ffmpeg", command: "sudo apt install ffmpeg", dimmed: false, copyDisabled: false },
    ]);
  });

  it.each([
    ["macos", "klarvo behöver två verktyg för att fungera", "Båda är gratis och säkra."],
    ["linux", "klarvo behöver ffmpeg för att fungera", "Det är gratis och säkert."],
  ] as const)("words its heading for %s", (platform, heading, lead) => {
    show({ ready: false, brew: null }, platform);
    expect(document.querySelector("h1")?.textContent).toBe(heading);
    expect(document.querySelector(".lead")?.textContent).toBe(lead);
  });

  it("follows each re-check and hands over once the tools are ready", async () => {
    bridge.invoke
      .mockResolvedValueOnce({ ready: false, brew: "/opt/homebrew/bin/brew" })
      .mockResolvedValueOnce({ ready: true, brew: "/opt/homebrew/bin/brew" });
    const onready = show({ ready: false, brew: null });
    await vi.advanceTimersByTimeAsync(3000);
    flushSync();
    expect(bridge.invoke).toHaveBeenCalledWith("check_environment");
    expect(steps().map((step) => step.number)).toEqual(["✓", "1"]);
    expect(onready).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3000);
    expect(onready).toHaveBeenCalledWith({ ready: true, brew: "/opt/homebrew/bin/brew" });
  });

  it("shows the check mark in the button that copied, for 1500 ms", async () => {
    show({ ready: false, brew: null });
    copyButtons()[0].click();
    await vi.advanceTimersByTimeAsync(0);
    flushSync();
    expect(bridge.writeText).toHaveBeenCalledWith(expect.stringContaining("Homebrew/install/HEAD/install.sh"));
    expect(checked()).toEqual([true, false]);
    await vi.advanceTimersByTimeAsync(1499);
    flushSync();
    expect(checked()).toEqual([true, false]);
    await vi.advanceTimersByTimeAsync(1);
    flushSync();
    expect(checked()).toEqual([false, false]);
  });

  it("calls open_terminal and keeps quiet when it fails", async () => {
    bridge.invoke.mockRejectedValue("no terminal");
    show({ ready: false, brew: null });
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Öppna Terminal ›")!;
    button.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.invoke).toHaveBeenCalledWith("open_terminal");
  });
});
