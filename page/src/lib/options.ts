// The choices the preset and colour panels offer; the values are ffmpeg's own names.

/** An entry of a colour menu: the value stored, and the text shown. */
export interface SelectOption {
  v: string;
  label: string;
}

export const crfOptions: { value: number; label: string }[] = [
  { value: 18, label: "18 — nästan utan tapp (filer blir stora)" },
  { value: 20, label: "20 — bra för review" },
  { value: 22, label: "22 — webbduglig" },
  { value: 24, label: "24 — webbgeggigt" },
];

// Every colour menu starts with keeping the source's tag (its label depends on the source) and with
// writing the tag as untagged.
function colourMenu(choices: [string, string][]): SelectOption[] {
  const first: [string, string][] = [["", "behåll källan"], ["unspecified", "(tom / odefinierad)"]];
  return [...first, ...choices].map(([v, label]) => ({ v, label }));
}

export const primariesOptions = colourMenu([
  ["bt709", "bt709 — standard gamut (Rec.709)"],
  ["bt2020", "bt2020 — HDR / bred gamut (Rec.2020)"],
  ["smpte170m", "smpte170m / bt601 — SD NTSC"],
  ["bt470bg", "bt470bg / bt601 — SD PAL"],
  ["smpte432", "smpte432 — DCI-P3"],
]);

export const transferOptions = colourMenu([
  ["linear", "linear — ingen gamma (γ 1.0)"],
  ["iec61966-2-1", "iec61966-2-1 — sRGB, webb (γ≈2.2)"],
  ["bt709", "bt709 — broadcast (γ≈2.4)"],
  ["smpte428", "smpte428 — DCI (γ 2.6)"],
  ["smpte2084", "smpte2084 — PQ / HDR10"],
  ["arib-std-b67", "arib-std-b67 — HLG"],
]);

export const matrixOptions = colourMenu([
  ["bt709", "bt709 — standard (Rec.709)"],
  ["bt2020nc", "bt2020nc — HDR / bred gamut (Rec.2020)"],
  ["smpte170m", "smpte170m / bt601 — SD"],
]);

export const rangeOptions = colourMenu([
  ["tv", "Video — limited / tv (16-235)"],
  ["pc", "Full — full / pc (0-255)"],
]);
