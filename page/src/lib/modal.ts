// What the page's dialogs share: while one is open the focus is inside it and goes back where it was
// once it closes, and Tab goes round its own controls, never to the page behind.

/** An attachment: gives `element` the focus, and gives it back to what had it once the element goes. */
export function focusWhileShown(element: HTMLElement): () => void {
  const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  element.focus();
  return () => {
    if (before?.isConnected) before.focus();
  };
}

/** A dialog's keydown handler: Tab and Shift+Tab go round the elements `selector` finds in the dialog. */
export function keepFocusAmong(selector: string): (event: KeyboardEvent) => void {
  return (event) => {
    if (event.key !== "Tab") return;
    const inside = [...(event.currentTarget as HTMLElement).querySelectorAll<HTMLElement>(selector)];
    const at = inside.indexOf(document.activeElement as HTMLElement);
    event.preventDefault();
    const step = event.shiftKey ? inside.length - 1 : 1;
    inside[(Math.max(at, 0) + step) % inside.length]?.focus();
  };
}
