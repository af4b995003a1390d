// The DOM the unit tests run in lays nothing out, so its IntersectionObserver never reports: there,
// every card counts as near the view and is built whole, as where a page cannot tell.
if (typeof IntersectionObserver !== "undefined") {
  Object.defineProperty(globalThis, "IntersectionObserver", { value: undefined, configurable: true, writable: true });
}
