/** Halves go up: the one rounding the page's texts use. */
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}
