// The choices the preset and colour panels offer; the values are ffmpeg's own names.

export interface Option {
  v: string;
  label: string;
}

export const crfOptions: { value: number; label: string }[] = [
  { value: 18, label: "18 — nästan utan tapp (filer blir stora)" },
  { value: 20, label: "20 — bra för review" },
  { value: 22, label: "22 — webbduglig" },
  { value: 24, label: "24 — webbgeggigt" },
];

const untagged: Option = { v: "unspecified", label: "(tom / odefinierad)" };

// The empty value keeps the source's tag; its label depends on the source.
export const primariesOptions: Option[] = [
  { v: "", label: "behåll källan" },
  untagged,
  { v: "bt709", label: "bt709 — standard gamut (Rec.709)" },
  { v: "bt2020", label: "bt2020 — HDR / bred gamut (Rec.2020)" },
  { v: "smpte170m", label: "smpte170m / bt601 — SD NTSC" },
  { v: "bt470bg", label: "bt470bg / bt601 — SD PAL" },
  { v: "smpte432", label: "smpte432 — DCI-P3" },
];

export const transferOptions: Option[] = [
  { v: "", label: "behåll källan" },
  untagged,
  { v: "linear", label: "linear — ingen gamma (γ 1.0)" },
  { v: "iec61966-2-1", label: "iec61966-2-1 — sRGB, webb (γ≈2.2)" },
  { v: "bt709", label: "bt709 — broadcast (γ≈2.4)" },
  { v: "smpte428", label: "smpte428 — DCI (γ 2.6)" },
  { v: "smpte2084", label: "smpte2084 — PQ / HDR10" },
  { v: "arib-std-b67", label: "arib-std-b67 — HLG" },
];

export const matrixOptions: Option[] = [
  { v: "", label: "behåll källan" },
  untagged,
  { v: "bt709", label: "bt709 — standard (Rec.709)" },
  { v: "bt2020nc", label: "bt2020nc — HDR / bred gamut (Rec.2020)" },
  { v: "smpte170m", label: "smpte170m / bt601 — SD" },
];

export const rangeOptions: Option[] = [
  { v: "", label: "behåll källan" },
  untagged,
  { v: "tv", label: "Video — limited / tv (16-235)" },
  { v: "pc", label: "Full — full / pc (0-255)" },
];
