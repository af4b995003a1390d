// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { flushSync, mount, unmount } from "svelte";
import ReplaceDialog from "./ReplaceDialog.svelte";
import { askAboutReplacing, type ReplaceChoice } from "../lib/replace_question.svelte";
import { setLanguage, type Language } from "../lib/texts.svelte";

let component: Record<string, unknown> | undefined;

afterEach(() => {
  if (component) unmount(component);
  component = undefined;
  document.body.innerHTML = "";
  setLanguage("sv");
});

// Shows the dialog with `files` asked about; the answer it settles with.
function ask(files: string[]): Promise<ReplaceChoice> {
  component ??= mount(ReplaceDialog, { target: document.body });
  const answer = askAboutReplacing(files);
  flushSync();
  return answer;
}

const dialog = () => document.querySelector<HTMLElement>('[role="alertdialog"]');
const texts = () => [dialog()!.querySelector("h2")!.textContent, ...[...dialog()!.querySelectorAll("button")].map((b) => b.textContent)];
const key = (k: string, shiftKey = false) => {
  (document.activeElement ?? dialog())!.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true, cancelable: true }));
  flushSync();
};

describe("the question before Kör alla replaces files", () => {
  it.each<[Language, string[], string[]]>([
    ["sv", ["a.mp4", "b.mp4", "c.mp4"], ["3 filer ersätter befintliga filer", "Ersätt", "Hoppa över dem", "Avbryt"]],
    ["sv", ["a.mp4"], ["1 fil ersätter en befintlig fil", "Ersätt", "Hoppa över den", "Avbryt"]],
    ["en", ["a.mp4", "b.mp4"], ["2 files replace existing files", "Replace", "Skip them", "Cancel"]],
    ["en", ["a.mp4"], ["1 file replaces an existing file", "Replace", "Skip it", "Cancel"]],
  ])("in %s, over %j, reads %j and names the files", (lang, files, expected) => {
    setLanguage(lang);
    void ask(files);
    expect(texts()).toEqual(expected);
    expect([...dialog()!.querySelectorAll("li")].map((li) => li.textContent)).toEqual(files);
  });

  it.each<[string, () => void, ReplaceChoice]>([
    ["Ersätt", () => document.querySelector<HTMLButtonElement>("button.replace")!.click(), "replace"],
    ["Hoppa över dem", () => document.querySelector<HTMLButtonElement>("button.skip")!.click(), "skip"],
    ["Avbryt", () => document.querySelector<HTMLButtonElement>("button.cancel")!.click(), "cancel"],
    ["Escape", () => key("Escape"), "cancel"],
    ["Enter on the button that has the focus", () => (document.activeElement as HTMLButtonElement).click(), "skip"],
  ])("%s answers %s and closes it", async (_how, act, choice) => {
    const answer = ask(["a.mp4", "b.mp4"]);
    act();
    flushSync();
    expect(await answer).toBe(choice);
    expect(dialog()).toBeNull();
  });

  it("keeps the focus among its buttons", () => {
    void ask(["a.mp4", "b.mp4"]);
    const focused = () => (document.activeElement as HTMLElement).className.split(" ")[0];
    expect(focused()).toBe("skip");
    const seen = [];
    for (let i = 0; i < 3; i += 1) {
      key("Tab");
      seen.push(focused());
    }
    key("Tab", true);
    seen.push(focused());
    expect(seen).toEqual(["cancel", "replace", "skip", "replace"]);
  });
});
