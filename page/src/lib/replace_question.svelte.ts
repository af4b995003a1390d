// "Kör alla" asks once when some of its jobs would replace files klarvo did not write: replace them,
// skip those jobs, or run nothing. The page asks in a dialog of its own (see ReplaceDialog.svelte),
// which a browser shows as the window does.

export type ReplaceChoice = "replace" | "skip" | "cancel";

/** The question shown now: the names of the files that would be replaced; null while none is asked. */
export const replaceQuestion = $state({ files: null as string[] | null });

let answer: ((choice: ReplaceChoice) => void) | null = null;

/** Shows the question and settles with the user's answer. */
export function askAboutReplacing(files: string[]): Promise<ReplaceChoice> {
  answer?.("cancel");
  replaceQuestion.files = files;
  return new Promise((resolve) => (answer = resolve));
}

/** The dialog's buttons, and Escape: closes the question with `choice`. */
export function answerReplacing(choice: ReplaceChoice): void {
  const settle = answer;
  answer = null;
  replaceQuestion.files = null;
  settle?.(choice);
}
