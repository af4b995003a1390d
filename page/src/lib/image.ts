// The card's view of the image rules, which live in image_output.ts.
import { imageNoChange, imageOutputName as outputName, isJpegOutput, type ImageItemFields } from "./image_output";
import type { Preset } from "./types";

export { profileToken, sourceFormatClass } from "./image_output";

export function outputIsJpeg(presets: Preset[], presetId: string): boolean {
  return isJpegOutput(presetId, presets);
}

/** True when running the item would only copy the image: its run button is then disabled. */
export function noChange(presets: Preset[], item: ImageItemFields): boolean {
  return imageNoChange(item, presets);
}

/** The name an image item's output will get; images are named by the page itself. */
export function imageOutputName(presets: Preset[], item: ImageItemFields): string {
  return outputName(item, presets);
}
