// The few texts that name something of the system klarvo runs on. macOS keeps its own words; Linux
// gets the ones its desktops use.
import type { Platform } from "./bridge";
import { t } from "./texts.svelte";

/** The reveal button: its text and its tooltip. */
export function revealWords(platform: Platform): { text: string; title: string } {
  return platform === "macos"
    ? { text: t("page.status.reveal_finder"), title: t("page.status.reveal_finder_title") }
    : { text: t("page.status.reveal_files"), title: t("page.status.reveal_files_title") };
}

/** The setup screen's heading and lead: macOS needs Homebrew and ffmpeg, Linux only ffmpeg. */
export function setupWords(platform: Platform): { heading: string; lead: string } {
  return platform === "macos"
    ? { heading: t("page.setup.heading_macos"), lead: t("page.setup.lead_macos") }
    : { heading: t("page.setup.heading_linux"), lead: t("page.setup.lead_linux") };
}

/** What converts still images: macOS's own sips, on Linux klarvo's stand-in built on libvips. */
export function imageToolName(platform: Platform): string {
  return platform === "macos" ? "sips" : "libvips";
}
