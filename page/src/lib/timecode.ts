// A duration as hh:mm:ss:ff, counted in whole frames at the video's rounded frame rate.
import { roundHalfUp } from "./rounding";

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

// The number at the start of an fps text such as "23.976"; 25 when there is none to read.
function frameRate(fps: string | null | undefined): number {
  const rate = Number.parseFloat(fps ?? "");
  // A rate that would give zero frames per second cannot count frames at all.
  return Number.isFinite(rate) && roundHalfUp(rate) > 0 ? rate : 25;
}

/** "00:01:05:12" for 65.48 s at "25"; empty when the duration is absent. */
export function timecode(durationSec: number | null | undefined, fps: string | null | undefined): string {
  if (durationSec === null || durationSec === undefined) return "";
  const rate = frameRate(fps);
  const frames = roundHalfUp(durationSec * rate);
  const perSecond = roundHalfUp(rate);
  const seconds = Math.floor(frames / perSecond);
  const hh = Math.floor(seconds / 3600);
  const mm = Math.floor((seconds % 3600) / 60);
  return [hh, mm, seconds % 60, frames % perSecond].map(twoDigits).join(":");
}
