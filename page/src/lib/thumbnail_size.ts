// A card shows its thumbnail 40 CSS pixels square; decoding a larger picture than the screen shows
// costs memory in every card of a long list.

/** The thumbnail's side on the card, in CSS pixels. */
export const thumbnailCssPixels = 40;

const smallest = 16;
const largest = 512;

/** The longer side to ask the native side for: the shown size in device pixels, within its bounds. */
export function thumbnailPixels(devicePixelRatio: number): number {
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(largest, Math.max(smallest, Math.ceil(thumbnailCssPixels * ratio)));
}
