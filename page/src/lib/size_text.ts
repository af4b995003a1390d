// File sizes as the info panel shows them: binary units, the language's decimal sign, halves rounded up.
import { language, type Language } from "./texts.svelte";

const UNITS: readonly { limit: number; divisor: number; decimals: number; unit: string }[] = [
  { limit: 1048576, divisor: 1024, decimals: 1, unit: "KB" },
  { limit: 1073741824, divisor: 1048576, decimals: 1, unit: "MB" },
  { limit: Infinity, divisor: 1073741824, decimals: 2, unit: "GB" },
];

// n ÷ divisor with `decimals` digits. The divisors are powers of two, so the scaled quotient is
// exact and a half is rounded upward rather than to the nearest even digit.
function fixed(n: number, divisor: number, decimals: number, sign: string): string {
  const scale = 10 ** decimals;
  const scaled = Math.floor((n * scale) / divisor + 0.5);
  const whole = Math.floor(scaled / scale);
  const fraction = String(scaled - whole * scale).padStart(decimals, "0");
  return `${whole}${sign}${fraction}`;
}

/** "1023 B", "1,3 KB" ("1.3 KB" in English), "1,0 MB", "2,79 GB"; empty for an absent count. */
export function sizeText(bytes: number | null | undefined, lang: Language = language()): string {
  if (bytes === null || bytes === undefined) return "";
  if (bytes < 1024) return `${bytes} B`;
  const { divisor, decimals, unit } = UNITS.find((entry) => bytes < entry.limit)!;
  return `${fixed(bytes, divisor, decimals, lang === "sv" ? "," : ".")} ${unit}`;
}
