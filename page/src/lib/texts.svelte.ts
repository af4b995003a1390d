// The page's two languages. Every text the page shows is a key of the "page" section of the
// catalogues that the native programs compile in too; native texts arrive as {key, values} and are
// rendered here, so a job message reads in the page's language whatever the native side chose.
import en from "../../../lang/en.json";
import sv from "../../../lang/sv.json";

export type Language = "sv" | "en";

/** Values named in a template: a nested text is rendered in its place. */
export type Values = Record<string, unknown>;

/** A text as the native side sends it beside its rendered words. */
export interface NativeText {
  key: string;
  values?: Values;
}

type Catalogue = { [name: string]: string | Catalogue };

const catalogues: Record<Language, Catalogue> = { sv, en };

const current = $state({ language: "sv" as Language });

/** The language the page speaks now; reading it inside a component makes the component follow it. */
export function language(): Language {
  return current.language;
}

export function setLanguage(next: Language): void {
  current.language = next;
  if (typeof document !== "undefined") document.documentElement.lang = next;
}

/** "sv", "sv-SE", "sv_FI" → Swedish; any other tag, and none, → English. */
export function languageOfTag(tag: string | null | undefined): Language {
  return /^sv(?:$|[-_])/i.test(tag ?? "") ? "sv" : "en";
}

/** The template at a dotted key, or undefined where the catalogue has none. */
export function lookup(lang: Language, key: string): string | undefined {
  let node: string | Catalogue | undefined = catalogues[lang];
  for (const part of key.split(".")) {
    if (typeof node !== "object") return undefined;
    node = node[part];
  }
  return typeof node === "string" ? node : undefined;
}

/** A number as the language writes it: a decimal comma in Swedish, a point in English. */
export function formatNumber(value: number, fractionDigits?: number, lang: Language = current.language): string {
  const digits = fractionDigits === undefined ? {} : { minimumFractionDigits: fractionDigits, maximumFractionDigits: fractionDigits };
  return new Intl.NumberFormat(lang === "sv" ? "sv-SE" : "en-US", { useGrouping: false, ...digits }).format(value);
}

function isNativeText(value: unknown): value is NativeText {
  return typeof value === "object" && value !== null && typeof (value as NativeText).key === "string";
}

function valueText(value: unknown, lang: Language): string | undefined {
  if (isNativeText(value)) return renderIn(lang, value);
  if (typeof value === "number") return Number.isInteger(value) ? String(value) : formatNumber(value, undefined, lang);
  return String(value ?? "");
}

// undefined when the key, or the key of a nested value, is missing from the catalogue.
function renderIn(lang: Language, text: NativeText): string | undefined {
  const template = lookup(lang, text.key);
  if (template === undefined) return undefined;
  let missing = false;
  const filled = template.replace(/\{(\w+)\}/g, (whole, name: string) => {
    if (!text.values || !(name in text.values)) return whole;
    const shown = valueText(text.values[name], lang);
    if (shown === undefined) missing = true;
    return shown ?? "";
  });
  return missing ? undefined : filled;
}

/** The page's own text at `key` ("page.card.remove"), its {names} filled from `values`. */
export function t(key: string, values?: Values): string {
  return renderIn(current.language, { key, values }) ?? key;
}

/** `key_one` for a count of 1, `key_other` for any other; the count is the value {n}. */
export function plural(key: string, n: number, values?: Values): string {
  return t(`${key}_${n === 1 ? "one" : "other"}`, { n, ...values });
}

/** A native text in the page's language; `fallback` (the native side's own words) where it has no key. */
export function say(text: NativeText | null | undefined, fallback: string): string {
  return (text && renderIn(current.language, text)) ?? fallback;
}
