// The setup screen's logic: which install steps it shows on this system and the environment re-check
// that lets the page leave the screen once the tools are installed.

import type { Platform } from "./bridge";

/** The check_environment fields the setup screen reads. */
export interface EnvFields {
  ready: boolean;
  brew?: string | null;
}

/** Which of the setup screen's commands was copied. */
export type CopyKey = "brew" | "ffmpeg";

const HOMEBREW_INSTALL_URL = "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh";
export const BREW_COMMAND = `/bin/bash -c "$(curl -fsSL ${HOMEBREW_INSTALL_URL})"`;
const POLL_INTERVAL_MS = 3000;

function brewFound(env: EnvFields): boolean {
  return env.brew !== null && env.brew !== undefined && env.brew !== "";
}

// On Linux the distribution's package manager installs ffmpeg; Homebrew plays no part there.
function ffmpegCommand(platform: Platform): string {
  return platform === "macos" ? "brew install ffmpeg" : "sudo apt install ffmpeg";
}

type SetupStep =
  | { key: "brew"; state: "todo"; number: string; command: string }
  | { key: "brew"; state: "done" }
  | { key: "ffmpeg"; number: string; command: string; enabled: boolean };

/** The steps of the setup screen, in order. */
export function setupSteps(env: EnvFields, platform: Platform): SetupStep[] {
  if (platform !== "macos") return [{ key: "ffmpeg", number: "1", command: ffmpegCommand(platform), enabled: true }];
  const brew = brewFound(env);
  return [
    brew ? { key: "brew", state: "done" } : { key: "brew", state: "todo", number: "1", command: BREW_COMMAND },
    { key: "ffmpeg", number: brew ? "1" : "2", command: ffmpegCommand(platform), enabled: brew },
  ];
}

/**
 * Re-checks the environment every `intervalMs` until an answer reports ready; every answer goes to
 * `onanswer`, the ready one also to `onready`. A failed check is tried again at the next tick, and a
 * check that is still out skips the tick. Returns a function that stops the polling.
 */
export function pollEnvironment(
  check: () => Promise<EnvFields>,
  onanswer: (env: EnvFields) => void,
  onready: (env: EnvFields) => void,
  intervalMs = POLL_INTERVAL_MS,
): () => void {
  let stopped = false;
  let waiting = false;
  const timer = setInterval(() => {
    if (waiting) return;
    waiting = true;
    check().then(
      (env) => {
        waiting = false;
        if (stopped) return;
        onanswer(env);
        if (env.ready) {
          stop();
          onready(env);
        }
      },
      () => {
        waiting = false;
      },
    );
  }, intervalMs);
  const stop = () => {
    stopped = true;
    clearInterval(timer);
  };
  return stop;
}
