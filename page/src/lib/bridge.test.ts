import { afterEach, describe, expect, it, vi } from "vitest";

type Message = Record<string, unknown>;

// What the native side does with names and arguments the command map does not know.
const unchecked = (bridge: typeof import("./bridge")) =>
  bridge.invoke as unknown as (cmd: string, args?: Message) => Promise<unknown>;

afterEach(() => {
  vi.unstubAllGlobals();
  delete (globalThis as Record<string, unknown>).__klarvo;
});

// The page as klarvo's window shows it: a script message handler that answers with JSON text.
async function inWindow(answer: (message: Message) => unknown) {
  vi.resetModules();
  const sent: Message[] = [];
  vi.stubGlobal("webkit", {
    messageHandlers: {
      klarvo: {
        postMessage: async (text: string) => {
          const message = JSON.parse(text) as Message;
          sent.push(message);
          return JSON.stringify(answer(message));
        },
      },
    },
  });
  vi.stubGlobal("__KLARVO__", { platform: "macos" });
  const bridge = await import("./bridge");
  const fromShell = (message: unknown) =>
    (globalThis as unknown as { __klarvo: { deliver(text: string): void } }).__klarvo.deliver(
      JSON.stringify(message),
    );
  return { bridge, sent, fromShell };
}

class FakeEventSource {
  static last: FakeEventSource | undefined;
  onopen: (() => void) | null = null;
  onmessage: ((message: { data: string }) => void) | null = null;
  constructor(readonly url: string) {
    FakeEventSource.last = this;
  }
}

// The page as a browser shows it, served by klarvo-bridge --http with this run's token.
async function inBrowser(respond: (url: string, init: RequestInit) => Response) {
  vi.resetModules();
  const requests: { url: string; init: RequestInit }[] = [];
  vi.stubGlobal("location", { search: "?token=t0k%2Ben" });
  vi.stubGlobal("document", {
    querySelector: (selector: string) =>
      selector === 'meta[name="klarvo-platform"]' ? { content: "linux" } : null,
  });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    return respond(url, init);
  });
  vi.stubGlobal("EventSource", FakeEventSource);
  const bridge = await import("./bridge");
  return { bridge, requests };
}

describe("bridge in klarvo's window", () => {
  it("invokes commands and hands back answers and rejections", async () => {
    const { bridge, sent } = await inWindow((m) =>
      m.cmd === "get_version" ? { ok: "0.7.0" } : { err: "command nope not found" },
    );
    await expect(bridge.invoke("get_version")).resolves.toBe("0.7.0");
    await expect(unchecked(bridge)("nope", { path: "/a" })).rejects.toBe("command nope not found");
    expect(sent).toEqual([
      { kind: "invoke", cmd: "get_version", args: {} },
      { kind: "invoke", cmd: "nope", args: { path: "/a" } },
    ]);
  });

  it("delivers each event to the listeners of its name until they unlisten", async () => {
    const { bridge, fromShell } = await inWindow(() => ({ ok: null }));
    const help: unknown[] = [];
    const progress: unknown[] = [];
    const stopHelp = await bridge.listen("klarvo:show-help", (p) => help.push(p));
    await bridge.listen("klarvo:progress", (p) => progress.push(p));
    fromShell({ event: "klarvo:show-help", payload: null });
    fromShell({ event: "klarvo:progress", payload: { job_id: "j", frame: 3, total: 9 } });
    stopHelp();
    fromShell({ event: "klarvo:show-help", payload: null });
    expect(help).toEqual([null]);
    expect(progress).toEqual([{ job_id: "j", frame: 3, total: 9 }]);
  });

  it("asks for drops once and hands every notification to the drop listeners", async () => {
    const { bridge, sent, fromShell } = await inWindow(() => ({ ok: null }));
    const seen: unknown[] = [];
    await bridge.onDragDrop((e) => seen.push(e));
    const stop = await bridge.onDragDrop((e) => seen.push(["second", e]));
    const drop = { type: "drop", paths: ["/a b.mov"], position: { x: 1, y: 2 } };
    fromShell({ drag_drop: drop });
    stop();
    fromShell({ drag_drop: { type: "leave" } });
    expect(sent).toEqual([{ kind: "listen-drops" }]);
    expect(seen).toEqual([drop, ["second", drop], { type: "leave" }]);
  });

  it("writes the clipboard, names thumbnails and knows its platform from the shell", async () => {
    const { bridge, sent } = await inWindow(() => ({ ok: null }));
    await bridge.writeText("brew install ffmpeg");
    expect(sent).toEqual([{ kind: "clipboard", text: "brew install ffmpeg" }]);
    expect(bridge.thumbnailUrl("/home/å b/0123456789abcdef.jpg")).toBe(
      "klarvo-asset://localhost/%2Fhome%2F%C3%A5%20b%2F0123456789abcdef.jpg",
    );
    expect(bridge.platform).toBe("macos");
    expect(bridge.inWindow).toBe(true);
  });

  it("asks the shell for its file chooser, files or folders", async () => {
    const { bridge, sent } = await inWindow((message) => (message.folders === true ? { err: "busy" } : { ok: null }));
    await bridge.openChooser();
    await expect(bridge.openChooser(true)).rejects.toBe("busy");
    expect(sent).toEqual([
      { kind: "open-dialog", folders: false },
      { kind: "open-dialog", folders: true },
    ]);
  });
});

describe("bridge in a browser", () => {
  it("posts calls with the token and reads the same answers", async () => {
    const { bridge, requests } = await inBrowser((url) =>
      url.endsWith("get_version")
        ? new Response('{"ok":"0.7.0"}')
        : url.endsWith("refused")
          ? new Response("forbidden", { status: 403 })
          : new Response('{"err":"invalid args `path` for command `analyze_path`: missing field `path`"}'),
    );
    await expect(bridge.invoke("get_version")).resolves.toBe("0.7.0");
    await expect(unchecked(bridge)("analyze_path", { x: 1 })).rejects.toMatch(/missing field `path`/);
    await expect(unchecked(bridge)("refused")).rejects.toBe("klarvo-bridge answered HTTP 403");
    expect(requests[1]).toEqual({
      url: "/invoke/analyze_path",
      init: {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Klarvo-Token": "t0k+en" },
        body: '{"x":1}',
      },
    });
  });

  it("listens once the event stream is open and routes its messages", async () => {
    const { bridge } = await inBrowser(() => new Response("{}"));
    const help: unknown[] = [];
    const drops: unknown[] = [];
    const listening = bridge.listen("klarvo:show-help", (p) => help.push(p));
    const stream = FakeEventSource.last!;
    expect(stream.url).toBe("/events?token=t0k%2Ben");
    stream.onopen!();
    await listening;
    await bridge.onDragDrop((e) => drops.push(e));
    expect(FakeEventSource.last).toBe(stream);
    stream.onmessage!({ data: '{"event":"klarvo:show-help","payload":null}' });
    stream.onmessage!({ data: '{"drag_drop":{"type":"drop","paths":["/x"],"position":{"x":0,"y":0}}}' });
    expect(help).toEqual([null]);
    expect(drops).toEqual([{ type: "drop", paths: ["/x"], position: { x: 0, y: 0 } }]);
  });

  it("names thumbnails with the token and takes its platform from the page", async () => {
    const { bridge } = await inBrowser(() => new Response("{}"));
    expect(bridge.thumbnailUrl("/home/a b/t.jpg")).toBe("/asset?path=%2Fhome%2Fa%20b%2Ft.jpg&token=t0k%2Ben");
    expect(bridge.platform).toBe("linux");
    expect(bridge.inWindow).toBe(false);
  });
});

describe("the page's language", () => {
  it("in the window is the window's choice, and follows its menu", async () => {
    const { bridge, sent, fromShell } = await inWindow((m) => (m.cmd === "get_language" ? { ok: "en" } : { ok: null }));
    const chosen: string[] = [];
    await bridge.followLanguage((tag) => chosen.push(tag));
    fromShell({ event: "klarvo:language", payload: "sv" });
    expect(chosen).toEqual(["en", "sv"]);
    expect(sent.filter((m) => m.cmd === "get_language")).toHaveLength(1);
  });

  it.each([
    [["sv-SE", "en-US"], "sv-SE"],
    [["de-DE", "sv-SE"], "de-DE"],
  ])("in a browser is the browser's first of %j, without asking the native side", async (languages, expected) => {
    const { bridge, requests } = await inBrowser(() => new Response("{}"));
    vi.stubGlobal("navigator", { languages, language: languages[0] });
    const chosen: string[] = [];
    await bridge.followLanguage((tag) => chosen.push(tag));
    expect(chosen).toEqual([expected]);
    expect(requests).toEqual([]);
  });

  it("a refusal that is one of klarvo's texts keeps its key", async () => {
    const { bridge } = await inWindow(() => ({ err: "ffmpeg avslutade med kod 1", text: { key: "job.ffmpeg_exit", values: { code: 1 } } }));
    const { Refusal } = await import("./refusal");
    const failure = await bridge.invoke("get_version").catch((reason: unknown) => reason);
    expect(failure).toBeInstanceOf(Refusal);
    expect([(failure as InstanceType<typeof Refusal>).err, String(failure)]).toEqual(["ffmpeg avslutade med kod 1", "ffmpeg avslutade med kod 1"]);
  });
});
