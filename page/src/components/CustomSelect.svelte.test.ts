// @vitest-environment happy-dom
import { flushSync, mount, tick, unmount } from "svelte";
import { afterEach, describe, expect, it } from "vitest";
import CustomSelect from "./CustomSelect.svelte";

const options = [
  { v: "", label: "behåll källan" },
  { v: "unspecified", label: "(tom / odefinierad)" },
  { v: "bt709", label: "bt709 — broadcast" },
];

let mounted: Record<string, unknown>[] = [];

afterEach(() => {
  mounted.forEach((m) => unmount(m));
  mounted = [];
  document.body.innerHTML = "";
});

interface Setup {
  value?: string;
  sourceValue?: string | null;
  disabled?: boolean;
  renderLabel?: (o: { v: string; label: string }) => string;
  options?: { v: string; label: string }[];
}

function setup(initial: Setup = {}) {
  const host = document.createElement("div");
  document.body.append(host);
  const state = $state({ value: "", sourceValue: null as string | null, disabled: false, ...initial });
  const component = mount(CustomSelect, {
    target: host,
    props: {
      get options() {
        return initial.options ?? options;
      },
      get value() {
        return state.value;
      },
      set value(v: string) {
        state.value = v;
      },
      get sourceValue() {
        return state.sourceValue;
      },
      get disabled() {
        return state.disabled;
      },
      renderLabel: initial.renderLabel ?? null,
    },
  });
  mounted.push(component);
  flushSync();
  const q = <T extends Element>(selector: string) => host.querySelector<T>(selector);
  const press = (target: Element) => {
    target.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    flushSync();
  };
  const trigger = q<HTMLButtonElement>(".cs-trigger")!;
  return {
    host,
    state,
    trigger,
    root: q(".cs")!,
    press,
    isOpen: () => q(".cs-menu") !== null,
    entries: () => [...host.querySelectorAll<HTMLButtonElement>(".cs-opt")],
    choose(label: string) {
      const entry = [...host.querySelectorAll<HTMLButtonElement>(".cs-opt")].find((b) =>
        b.querySelector(".cs-opt-label")!.textContent!.includes(label),
      )!;
      entry.click();
      flushSync();
    },
    shown: () => q(".cs-value")!.textContent,
  };
}

describe("CustomSelect", () => {
  it("opens on a press of the trigger, with its roles and classes", () => {
    const s = setup();
    expect(s.trigger.getAttribute("type")).toBe("button");
    expect(s.trigger.getAttribute("aria-haspopup")).toBe("listbox");
    expect(s.trigger.getAttribute("aria-expanded")).toBe("false");
    expect(s.host.querySelector(".cs-caret")!.textContent).toBe("▸");
    s.press(s.trigger);
    expect(s.isOpen()).toBe(true);
    expect(s.root.classList.contains("open")).toBe(true);
    expect(s.trigger.getAttribute("aria-expanded")).toBe("true");
    expect(s.host.querySelector(".cs-caret")!.textContent).toBe("▾");
    expect(s.host.querySelector(".cs-menu")!.getAttribute("role")).toBe("listbox");
    const entry = s.entries()[0];
    expect(entry.getAttribute("role")).toBe("option");
    expect(entry.parentElement!.getAttribute("role")).toBe("presentation");
    s.press(s.trigger);
    expect(s.isOpen()).toBe(false);
  });

  it("tags the source option and checks the selected one", () => {
    const s = setup({ sourceValue: "bt709" });
    s.press(s.trigger);
    const [keep, unspecified, bt709] = s.entries();
    expect(s.shown()).toBe("behåll källan");
    expect(keep.classList.contains("selected")).toBe(true);
    expect(keep.getAttribute("aria-selected")).toBe("true");
    expect(keep.querySelector(".cs-check")!.textContent).toBe("✓");
    expect(keep.querySelector(".cs-source-tag")).toBeNull();
    expect(unspecified.querySelector(".cs-check, .cs-source-tag")).toBeNull();
    expect(bt709.classList.contains("source")).toBe(true);
    expect(bt709.querySelector(".cs-source-tag")!.textContent).toBe("källan");
    expect(bt709.querySelector(".cs-check")).toBeNull();
  });

  it.each<[string | null, string, string]>([
    ["bt709", "bt709", ""],
    ["bt709", "(tom", "unspecified"],
    [null, "bt709", "bt709"],
    [null, "behåll", ""],
  ])("with source %s, choosing %s stores %j and closes", (sourceValue, label, stored) => {
    const s = setup({ sourceValue, value: "unspecified" });
    s.press(s.trigger);
    s.choose(label);
    expect(s.state.value).toBe(stored);
    expect(s.isOpen()).toBe(false);
  });

  it("never tags an empty source value", () => {
    const s = setup({ sourceValue: "" });
    s.press(s.trigger);
    expect(s.host.querySelector(".cs-source-tag")).toBeNull();
  });

  it("shows — for a value no option has, and renderLabel's labels", () => {
    const s = setup({ value: "smpte2084" });
    expect(s.shown()).toBe("—");
    const r = setup({ value: "", renderLabel: (o) => o.v.toUpperCase() || "KEEP" });
    expect(r.shown()).toBe("KEEP");
  });

  it("closes on a press outside, and a trigger press reaches no other control", () => {
    const outside = document.createElement("p");
    document.body.append(outside);
    let outsidePresses = 0;
    window.addEventListener("pointerdown", () => outsidePresses++);
    const a = setup();
    const b = setup();
    a.press(a.trigger);
    b.press(b.trigger);
    expect([a.isOpen(), b.isOpen()]).toEqual([true, true]);
    expect(outsidePresses).toBe(0);
    a.press(a.root.querySelector(".cs-menu")!);
    expect(a.isOpen()).toBe(true);
    a.press(outside);
    expect([a.isOpen(), b.isOpen()]).toEqual([false, false]);
  });

  it("ignores presses while disabled, yet an open list still closes outside", () => {
    const s = setup({ disabled: true });
    expect(s.trigger.disabled).toBe(true);
    expect(s.root.classList.contains("disabled")).toBe(true);
    s.press(s.trigger);
    expect(s.isOpen()).toBe(false);

    const t = setup();
    t.press(t.trigger);
    t.state.disabled = true;
    flushSync();
    expect(t.isOpen()).toBe(true);
    t.press(document.body);
    expect(t.isOpen()).toBe(false);
  });

  it("works from the keyboard: opens on the chosen entry, moves with the arrows, Escape gives the focus back", async () => {
    const s = setup({ value: "unspecified" });
    const key = (target: Element, k: string) => {
      target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
      flushSync();
    };
    const focused = () => document.activeElement?.querySelector(".cs-opt-label")?.textContent;
    key(s.trigger, "Enter");
    await tick();
    expect(s.isOpen()).toBe(true);
    expect(focused()).toBe("(tom / odefinierad)");
    key(document.activeElement!, "ArrowDown");
    key(document.activeElement!, "ArrowDown");
    expect(focused()).toBe("bt709 — broadcast");
    key(document.activeElement!, "Home");
    expect(focused()).toBe("behåll källan");
    key(document.activeElement!, "Escape");
    expect(s.isOpen()).toBe(false);
    expect(document.activeElement).toBe(s.trigger);
    expect(s.state.value).toBe("unspecified");

    key(s.trigger, " ");
    await tick();
    key(document.activeElement!, "ArrowUp");
    (document.activeElement as HTMLButtonElement).click();
    flushSync();
    expect(s.state.value).toBe("");
    expect(document.activeElement).toBe(s.trigger);
  });

  it("reads as its label and its value when it has one", () => {
    const label = document.createElement("span");
    label.id = "pace";
    label.textContent = "Samtidigt:";
    document.body.append(label);
    const s = setup({ value: "bt709" });
    expect(s.trigger.getAttribute("aria-labelledby")).toBeNull();
    const host = document.createElement("div");
    document.body.append(host);
    mounted.push(mount(CustomSelect, { target: host, props: { options, value: "bt709", labelledBy: "pace" } }));
    flushSync();
    const ids = host.querySelector(".cs-trigger")!.getAttribute("aria-labelledby")!.split(" ");
    expect(ids.map((id) => document.getElementById(id)?.textContent)).toEqual(["Samtidigt:", "bt709 — broadcast"]);
  });
});
