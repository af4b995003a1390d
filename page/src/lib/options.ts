// The choices the preset and colour panels offer; the values are ffmpeg's own names.
import { t } from "./texts.svelte";

/** An entry of a colour menu: the value stored, and the text shown. */
export interface SelectOption {
  v: string;
  label: string;
}

// Labels are read when shown, so that they follow the page's language.
const shown = <T extends object>(fields: T, key: string): T & { label: string } =>
  Object.defineProperty({ ...fields }, "label", { get: () => t(key), enumerable: true }) as T & { label: string };

export const crfOptions: { value: number; label: string }[] = [18, 20, 22, 24].map((value) =>
  shown({ value }, `page.preset.crf_${value}`),
);

// Every colour menu starts with keeping the source's tag (its label depends on the source) and with
// writing the tag as untagged.
function colourMenu(choices: [string, string][]): SelectOption[] {
  const first: [string, string][] = [["", "keep"], ["unspecified", "unspecified"]];
  return [...first, ...choices].map(([v, name]) => shown({ v }, `page.color.${name}`));
}

export const primariesOptions = colourMenu([
  ["bt709", "primaries_bt709"],
  ["bt2020", "primaries_bt2020"],
  ["smpte170m", "primaries_smpte170m"],
  ["bt470bg", "primaries_bt470bg"],
  ["smpte432", "primaries_smpte432"],
]);

export const transferOptions = colourMenu([
  ["linear", "transfer_linear"],
  ["iec61966-2-1", "transfer_srgb"],
  ["bt709", "transfer_bt709"],
  ["smpte428", "transfer_smpte428"],
  ["smpte2084", "transfer_smpte2084"],
  ["arib-std-b67", "transfer_arib"],
]);

export const matrixOptions = colourMenu([
  ["bt709", "matrix_bt709"],
  ["bt2020nc", "matrix_bt2020nc"],
  ["smpte170m", "matrix_smpte170m"],
]);

export const rangeOptions = colourMenu([
  ["tv", "range_tv"],
  ["pc", "range_pc"],
]);
