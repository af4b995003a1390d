import { mount } from "svelte";
import App from "./App.svelte";
import { followLanguage } from "./lib/bridge";
import { languageOfTag, setLanguage } from "./lib/texts.svelte";
import "./app.css";

const target = document.getElementById("app");
if (target === null) throw new Error("the page has no #app element");
// The page starts in Swedish and turns as soon as the language is known; a window too old to answer
// keeps it Swedish.
followLanguage((tag) => setLanguage(languageOfTag(tag))).catch(() => {});
export default mount(App, { target });
