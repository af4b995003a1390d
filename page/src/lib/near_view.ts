// A card far below the view is listed with what tells it apart (its thumbnail, name, facts and new
// name); its menus, buttons and status are built once it comes near the view. A thousand cards built
// whole, of which the user sees a dozen, held a quarter more of the page's memory (and so longer
// garbage collections), and each cost the frame it arrived in more than its lighter form.

type Callback = () => void;

/** How far beyond its scrolled view a list builds cards ahead of the user. */
const ahead = "100% 0px";

const observers = new WeakMap<Element, IntersectionObserver>();
const waiting = new WeakMap<Element, Callback>();

function observerFor(root: Element | null): IntersectionObserver {
  const key = root ?? document.documentElement;
  let observer = observers.get(key);
  if (!observer) {
    const made: IntersectionObserver = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          made.unobserve(entry.target);
          const callback = waiting.get(entry.target);
          waiting.delete(entry.target);
          callback?.();
        }
      },
      { root, rootMargin: ahead },
    );
    observer = made;
    observers.set(key, observer);
  }
  return observer;
}

/** Whether the page can tell where its elements are; where it cannot, everything counts as near. */
export const canWatchView = (): boolean => typeof IntersectionObserver === "function";

/**
 * Calls `near` once, when `element` first comes within a view's height of the view of its scrolling
 * list (`scroller`, the closest ancestor matching it) or of the window; answers a function that stops
 * watching.
 */
export function whenNearView(element: Element, scroller: string, near: Callback): () => void {
  if (!canWatchView()) {
    near();
    return () => {};
  }
  const observer = observerFor(element.closest(scroller));
  waiting.set(element, near);
  observer.observe(element);
  return () => {
    waiting.delete(element);
    observer.unobserve(element);
  };
}
