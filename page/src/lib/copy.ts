// The copy buttons' confirmation, shared by the setup screen's commands and a failed job's detail.

const COPY_CONFIRM_MS = 1500;

/**
 * After a successful write the copied key is shown for `confirmMs`. A later copy, of any key,
 * restarts the confirmation; an earlier one's timer does not cut it short.
 */
export function copyConfirmation<Key extends string>(
  write: (text: string) => Promise<void>,
  onchange: (copied: Key | null) => void,
  confirmMs = COPY_CONFIRM_MS,
): (key: Key, text: string) => Promise<void> {
  let latest = 0;
  return async (key, text) => {
    try {
      await write(text);
    } catch {
      return; // a failed write shows no confirmation
    }
    const copy = ++latest;
    onchange(key);
    setTimeout(() => {
      if (copy === latest) onchange(null);
    }, confirmMs);
  };
}
