// "Kör alla": which items it takes, how many of its jobs run at once, and the header's summary.
import { imageNoChange, type PresetRef } from "./image_change";
import { convertible, type DropItem } from "./items";
import type { SelectOption } from "./options";
import { outputNotAFile } from "./output_state";
import { plural, t } from "./texts.svelte";

/** How a job of a batch ended: a job the user stopped did not fail, and is counted apart. */
export type Outcome = "done" | "failed" | "cancelled";

/**
 * One "Kör alla": its items (more join while it runs), how each finished job ended, and whether any
 * of its jobs still runs or waits. An item removed before its job ended leaves the batch; one cleared
 * after it ended still counts.
 */
export interface Batch {
  ids: string[];
  outcomes: Record<string, Outcome>;
  running: boolean;
}

type RunnableFields = Pick<
  DropItem,
  "kind" | "status" | "label" | "path" | "preset_id" | "image_info" | "icc_mode" | "icc_profile" | "jpeg_quality" | "output_path" | "output_name" | "output_look"
>;

/**
 * Idle or failed, and with something to do: an image whose settings change nothing stays out, and so
 * does a card whose output name a folder has taken.
 */
export function runnable(item: RunnableFields, presets: readonly PresetRef[]): boolean {
  if (!convertible(item.kind)) return false;
  if (item.status !== "idle" && item.status !== "error") return false;
  return !imageNoChange(item, presets) && !outputNotAFile(item);
}

/** Half the processors, at least one: the jobs share the machine with whatever else it does. */
export function defaultConcurrency(cpuCount: number): number {
  return Math.max(1, Math.floor(cpuCount / 2));
}

const CONCURRENCY_CHOICES = [1, 2, 4, 8];

/** The "Samtidigt" menu; a default that is none of its steps is offered too, so it can be chosen again. */
export function concurrencyOptions(current: number): SelectOption[] {
  const values = CONCURRENCY_CHOICES.includes(current) ? CONCURRENCY_CHOICES : [...CONCURRENCY_CHOICES, current].sort((a, b) => a - b);
  return values.map((n) => ({ v: String(n), label: String(n) }));
}

/** How the batch stands: done, failed, cancelled and all. */
export function batchCounts(batch: Batch): { done: number; failed: number; cancelled: number; total: number } {
  const ended = Object.values(batch.outcomes);
  const count = (outcome: Outcome) => ended.filter((o) => o === outcome).length;
  return { done: count("done"), failed: count("failed"), cancelled: count("cancelled"), total: batch.ids.length };
}

/** "3 av 12 klara", with " · 1 avbruten" once any was stopped and " · 1 fel" once any failed; empty without a batch. */
export function batchSummary(batch: Batch | null): string {
  if (batch === null || batch.ids.length === 0) return "";
  const { done, failed, cancelled, total } = batchCounts(batch);
  const parts = [t("page.batch.summary", { done, total })];
  if (cancelled > 0) parts.push(plural("page.batch.cancelled", cancelled));
  if (failed > 0) parts.push(t("page.batch.failed", { n: failed }));
  return parts.join(" · ");
}
