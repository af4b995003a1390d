// The few texts that name something of the system klarvo runs on. macOS keeps its own words; Linux
// gets the ones its desktops use.
import type { Platform } from "./bridge";

/** The reveal button: its text and its tooltip. */
export function revealWords(platform: Platform): { text: string; title: string } {
  return platform === "macos"
    ? { text: "Visa i Finder ›", title: "Visa i Finder" }
    : { text: "Visa i filhanteraren ›", title: "Visa i filhanteraren" };
}

/** The setup screen's heading and lead: macOS needs Homebrew and ffmpeg, Linux only ffmpeg. */
export function setupWords(platform: Platform): { heading: string; lead: string } {
  return platform === "macos"
    ? { heading: "klarvo behöver två verktyg för att fungera", lead: "Båda är gratis och säkra." }
    : { heading: "klarvo behöver ffmpeg för att fungera", lead: "Det är gratis och säkert." };
}

/** What converts still images: macOS's own sips, on Linux klarvo's stand-in built on libvips. */
export function imageToolName(platform: Platform): string {
  return platform === "macos" ? "sips" : "libvips";
}
