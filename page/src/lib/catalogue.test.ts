// Every text the page shows lives in both catalogues: a key missing from one language, a template
// whose {names} differ between them, or a component that writes its words inline fails here.
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import en from "../../../lang/en.json";
import sv from "../../../lang/sv.json";

type Tree = { [name: string]: string | Tree };

function templates(tree: Tree, prefix = ""): Map<string, string> {
  const found = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix + name;
    if (typeof value === "string") found.set(key, value);
    else for (const [inner, text] of templates(value, key + ".")) found.set(inner, text);
  }
  return found;
}

const names = (template: string) => [...template.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("the page's catalogue section", () => {
  const swedish = templates(sv.page as Tree, "page.");
  const english = templates(en.page as Tree, "page.");

  it("holds the same keys in both languages", () => {
    expect([...english.keys()].sort()).toEqual([...swedish.keys()].sort());
  });

  it("names the same values in both languages", () => {
    const differing = [...swedish].filter(([key, text]) => names(text).join() !== names(english.get(key) ?? "").join());
    expect(differing).toEqual([]);
  });

  it("uses snake_case keys", () => {
    expect([...swedish.keys()].filter((key) => !/^page(\.[a-z0-9]+(_[a-z0-9]+)*)+$/.test(key))).toEqual([]);
  });
});

const componentsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// Names that read the same in every language.
const allowed = new Set(["klarvo", "ffmpeg"]);
const textAttributes = ["title", "aria-label", "placeholder", "alt", "zone", "text", "label"];

/** The markup with scripts, styles, comments and every {expression} taken out. */
function bareMarkup(source: string): string {
  const markup = source
    .replace(/<script[\s\S]*?<\/script>/g, "")
    .replace(/<style[\s\S]*?<\/style>/g, "")
    .replace(/<!--[\s\S]*?-->/g, "");
  let depth = 0;
  let bare = "";
  for (const char of markup) {
    if (char === "{") depth++;
    else if (char === "}") depth = Math.max(0, depth - 1);
    else if (depth === 0) bare += char;
  }
  return bare;
}

const words = (text: string) => (text.match(/[\p{L}]+/gu) ?? []).filter((word) => !allowed.has(word));

/** The literal words a component shows: in text between tags, and in text-bearing attributes. */
export function inlineWords(source: string): string[] {
  const bare = bareMarkup(source);
  const found: string[] = [];
  for (const tag of bare.match(/<[^>]*>/g) ?? []) {
    for (const attribute of textAttributes) {
      const value = new RegExp(`\\s${attribute}="([^"]*)"`).exec(tag)?.[1];
      if (value !== undefined) found.push(...words(value));
    }
  }
  found.push(...words(bare.replace(/<[^>]*>/g, " ")));
  return found;
}

describe("components", () => {
  it.each([
    ["<p>Kör alla</p>", ["Kör", "alla"]],
    ['<button title="Hjälp" aria-label="Hjälp">?</button>', ["Hjälp", "Hjälp"]],
    ['<button aria-label="ta bort {item.label}">×</button>', ["ta", "bort"]],
    ['<textarea placeholder="Lägg till…"></textarea>', ["Lägg", "till"]],
    ['<Chip zone="Färg" text={label} />', ["Färg"]],
    ['<img alt="klarvo" src="/logo.png" />', []],
    ["<b>{t('page.x')}</b> · {n} ▸ <!-- a note --> 50%", []],
    ['<script lang="ts">const a = "inline";</script><span class="hint">{x}</span>', []],
  ])("the check finds the words inline in %s", (source, expected) => {
    expect(inlineWords(source)).toEqual(expected);
  });

  const files = [
    path.join(componentsDir, "App.svelte"),
    ...readdirSync(path.join(componentsDir, "components"))
      .filter((name) => name.endsWith(".svelte"))
      .map((name) => path.join(componentsDir, "components", name)),
  ];
  it.each(files.map((file) => [path.basename(file), file]))("%s writes no text inline", (_, file) => {
    expect(inlineWords(readFileSync(file, "utf8"))).toEqual([]);
  });
});
