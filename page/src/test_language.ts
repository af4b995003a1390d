// Unit tests speak Swedish, whatever language the machine that runs them is set to.
import { setLanguage } from "./lib/texts.svelte";

if (typeof navigator !== "undefined") {
  Object.defineProperty(navigator, "languages", { value: ["sv-SE"], configurable: true });
}
setLanguage("sv");
