import { itemById, patchItem } from "./state.svelte";
import { t } from "./texts.svelte";

// The card keeps its own word for each missing fact; the words shown come from the catalogue.
const wordKeys: Readonly<Record<string, string>> = {
  analys: "page.card.unanswered_analysis",
  miniatyr: "page.card.unanswered_thumbnail",
  bildfakta: "page.card.unanswered_image_facts",
  filnamn: "page.card.unanswered_file_name",
};

/** "fick inget svar: miniatyr, filnamn" in the page's language. */
export function unansweredText(what: readonly string[]): string {
  return t("page.card.unanswered", { what: what.map((word) => (wordKeys[word] ? t(wordKeys[word]) : word)).join(", ") });
}

/** Notes on the card that `what` (its word for the missing fact) could not be had. */
export function markUnanswered(jobId: string, what: string): void {
  const item = itemById(jobId);
  if (item && !item.unanswered.includes(what)) patchItem(jobId, { unanswered: [...item.unanswered, what] });
}

/** Takes the note back once `what` has been answered after all. */
export function markAnswered(jobId: string, what: string): void {
  const item = itemById(jobId);
  if (item?.unanswered.includes(what)) patchItem(jobId, { unanswered: item.unanswered.filter((w) => w !== what) });
}
