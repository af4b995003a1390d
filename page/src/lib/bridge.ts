// The page's one door to the native side. Only this module knows whether the page runs in klarvo's
// window (a WebKit script message handler, events evaluated into the page) or in an ordinary
// browser against `klarvo-bridge --http` (fetch for calls, a server-sent event stream for events).
// Both speak the same JSON: a call answers {"ok": value} or {"err": text}.
import type {
  DropAnalysis,
  EnvCheck,
  IccProfile,
  ImageInfo,
  JobRequest,
  JobResult,
  LumaStats,
  OutputState,
  OutputStateRequest,
  PredictRequest,
  Preset,
  SystemInfo,
  VideoInfo,
} from "./types";
import { Refusal } from "./refusal";
import { t, type NativeText } from "./texts.svelte";

type NoArgs = Record<string, never>;
type PathArgs = { path: string };

/** Every command the native side answers: what it takes and what it answers with. */
interface Commands {
  get_version: { args: NoArgs; result: string };
  check_environment: { args: NoArgs; result: EnvCheck };
  list_presets: { args: NoArgs; result: Preset[] };
  list_icc_profiles: { args: NoArgs; result: IccProfile[] };
  open_terminal: { args: NoArgs; result: null };
  analyze_path: { args: PathArgs; result: DropAnalysis };
  /** `size`: the longer side in pixels, 16 to 512; 160 when left out. */
  get_thumbnail: { args: PathArgs & { size?: number }; result: string | null };
  get_image_info: { args: PathArgs; result: ImageInfo };
  get_video_info: { args: PathArgs; result: VideoInfo };
  get_luma_stats: { args: PathArgs; result: LumaStats | null };
  quick_look: { args: PathArgs; result: null };
  reveal_in_finder: { args: PathArgs; result: null };
  predict_output: { args: { req: PredictRequest }; result: string };
  /** predict_output for many at once: one answer per request, in order. */
  predict_outputs: { args: { reqs: PredictRequest[] }; result: string[] };
  /** Whether anything already sits at the path. */
  output_exists: { args: PathArgs; result: boolean };
  /** output_exists for many paths at once: one answer per path, in order. */
  outputs_exist: { args: { paths: string[] }; result: boolean[] };
  /** For each output, the index of the first earlier one that names the same file (links followed), or null. */
  same_outputs: { args: { paths: string[] }; result: (number | null)[] };
  /** What sits at each output name, and whether klarvo wrote it from that source with that preset. */
  output_states: { args: { reqs: OutputStateRequest[] }; result: OutputState[] };
  run_job: { args: { req: JobRequest }; result: JobResult };
  cancel_job: { args: { job_id: string }; result: boolean };
  get_system_info: { args: NoArgs; result: SystemInfo };
  /** Only the window answers it: it tells the desktop that a "Kör alla" batch has ended. */
  notify_batch_done: { args: { done: number; failed: number }; result: null };
  /** Only the window answers it: the language it chose, "sv" or "en". */
  get_language: { args: NoArgs; result: string };
}

type Command = keyof Commands;

// A command that takes nothing may be called without arguments.
type ArgsOf<C extends Command> = NoArgs extends Commands[C]["args"] ? [args?: NoArgs] : [args: Commands[C]["args"]];

export type Platform = "linux" | "macos";

interface Position {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: Position }
  | { type: "over"; position: Position }
  | { type: "drop"; paths: string[]; position: Position }
  | { type: "leave" };

export type Unlisten = () => void;

type Reply = { ok: unknown } | { err: string; text?: NativeText };
type Delivery = { event: string; payload: unknown } | { drag_drop: DragDropEvent };

interface Transport {
  call(message: Record<string, unknown>): Promise<Reply>;
  writeText(text: string): Promise<void>;
  // Resolve once events, respectively drag-and-drop notifications, reach `deliver`.
  startEvents(): Promise<void>;
  startDrops(): Promise<void>;
  thumbnailUrl(path: string): string;
  // The desktop's file chooser; only the window has one to show.
  openChooser(folders: boolean): Promise<void>;
  platform: Platform;
  inWindow: boolean;
}

interface NativeHandler {
  postMessage(message: string): Promise<string>;
}

// What the window's shell puts in place before any of the page's scripts run.
interface ShellGlobals {
  webkit?: { messageHandlers?: { klarvo?: NativeHandler } };
  __KLARVO__?: { platform?: string };
}

const eventListeners = new Map<string, Set<(payload: unknown) => void>>();
const dropListeners = new Set<(event: DragDropEvent) => void>();

function deliver(delivery: Delivery): void {
  if ("drag_drop" in delivery) {
    for (const handler of [...dropListeners]) handler(delivery.drag_drop);
    return;
  }
  for (const handler of [...(eventListeners.get(delivery.event) ?? [])]) handler(delivery.payload);
}

function asPlatform(value: string | null | undefined): Platform {
  // Only a page opened outside klarvo (the development server in a plain browser) lacks it.
  return value === "macos" ? "macos" : "linux";
}

function windowTransport(handler: NativeHandler, globals: ShellGlobals): Transport {
  // The shell calls this with one JSON text per event or drag-and-drop notification.
  Object.defineProperty(globalThis, "__klarvo", {
    value: Object.freeze({ deliver: (message: string) => deliver(JSON.parse(message) as Delivery) }),
    configurable: true,
  });
  const call = async (message: Record<string, unknown>): Promise<Reply> =>
    JSON.parse(await handler.postMessage(JSON.stringify(message))) as Reply;
  let drops: Promise<void> | undefined;
  return {
    call,
    async writeText(text) {
      const reply = await call({ kind: "clipboard", text });
      if ("err" in reply) throw reply.err;
    },
    startEvents: () => Promise.resolve(),
    // Tells the shell that drops can be delivered now; files klarvo was started with follow.
    startDrops: () =>
      (drops ??= call({ kind: "listen-drops" }).then((reply) => {
        if ("err" in reply) throw reply.err;
      })),
    thumbnailUrl: (path) => "klarvo-asset://localhost/" + encodeURIComponent(path),
    async openChooser(folders) {
      const reply = await call({ kind: "open-dialog", folders });
      if ("err" in reply) throw reply.err;
    },
    platform: asPlatform(globals.__KLARVO__?.platform),
    inWindow: true,
  };
}

function browserTransport(): Transport {
  const token = new URLSearchParams(location.search).get("token") ?? "";
  let stream: Promise<void> | undefined;
  const openStream = () =>
    (stream ??= new Promise<void>((resolve) => {
      const source = new EventSource("/events?token=" + encodeURIComponent(token));
      source.onopen = () => resolve();
      source.onmessage = (message) => deliver(JSON.parse(message.data as string) as Delivery);
    }));
  const meta = document.querySelector<HTMLMetaElement>('meta[name="klarvo-platform"]');
  return {
    async call(message) {
      try {
        const response = await fetch("/invoke/" + encodeURIComponent(String(message.cmd)), {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Klarvo-Token": token },
          body: JSON.stringify(message.args ?? {}),
        });
        if (!response.ok) return { err: t("page.bridge.http_error", { status: response.status }) };
        return (await response.json()) as Reply;
      } catch (failure) {
        return { err: String(failure) };
      }
    },
    writeText: (text) => navigator.clipboard.writeText(text),
    startEvents: openStream,
    startDrops: openStream,
    thumbnailUrl: (path) =>
      "/asset?path=" + encodeURIComponent(path) + "&token=" + encodeURIComponent(token),
    openChooser: () => Promise.reject("a browser cannot show klarvo's file chooser"),
    platform: asPlatform(meta?.content),
    inWindow: false,
  };
}

let chosen: Transport | undefined;

function transport(): Transport {
  if (chosen === undefined) {
    const globals = globalThis as unknown as ShellGlobals;
    const handler = globals.webkit?.messageHandlers?.klarvo;
    chosen = handler !== undefined ? windowTransport(handler, globals) : browserTransport();
  }
  return chosen;
}

/** The system klarvo runs on, as its shell reports it. */
export const platform: Platform = transport().platform;

/** True in klarvo's window, false in a browser against klarvo-bridge. */
export const inWindow: boolean = transport().inWindow;

/** Calls a native command; rejects with the command's rejection text. */
export async function invoke<C extends Command>(cmd: C, ...[args = {}]: ArgsOf<C>): Promise<Commands[C]["result"]> {
  const reply = await transport().call({ kind: "invoke", cmd, args });
  if ("err" in reply) throw reply.text ? new Refusal(reply.err, reply.text) : reply.err;
  return reply.ok as Commands[C]["result"];
}

/** Subscribes to an application event; resolves once the subscription is live. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const wrapped = handler as (payload: unknown) => void;
  let handlers = eventListeners.get(event);
  if (handlers === undefined) eventListeners.set(event, (handlers = new Set()));
  handlers.add(wrapped);
  await transport().startEvents();
  return () => {
    handlers.delete(wrapped);
  };
}

/** Subscribes to drag-and-drop notifications of the window; resolves once they flow. */
export async function onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
  dropListeners.add(handler);
  await transport().startDrops();
  return () => {
    dropListeners.delete(handler);
  };
}

/** Puts a text on the system clipboard. */
export function writeText(text: string): Promise<void> {
  return transport().writeText(text);
}

/**
 * Shows the desktop's file chooser (folders: a folder chooser); what is chosen arrives later as one
 * drop. Only in the window: a browser gets no chooser that hands out local paths.
 */
export function openChooser(folders = false): Promise<void> {
  return transport().openChooser(folders);
}

/** The address under which the page may show a local file of the thumbnail cache. */
export function thumbnailUrl(path: string): string {
  return transport().thumbnailUrl(path);
}

/**
 * Hands `apply` the language the page is to speak, now and whenever it changes: the window's choice
 * (its "Språk / Language" menu), or in a browser the browser's first language.
 */
export async function followLanguage(apply: (tag: string) => void): Promise<void> {
  if (!inWindow) {
    apply(navigator.languages?.[0] ?? navigator.language ?? "");
    return;
  }
  await listen<string>("klarvo:language", apply);
  apply(await invoke("get_language"));
}
