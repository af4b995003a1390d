// The choices of the image panel and of a PNG sequence's controls, and when the image panel warns.

import { isJpegOutput, type ImageInfoFields, type PresetRef } from "./image_change";
import { t } from "./texts.svelte";
import type { IccMode } from "./types";

// Labels are read when shown, so that they follow the page's language.
function action(value: IccMode, name: string): { value: IccMode; label: string; hint: string } {
  return {
    value,
    get label() {
      return t(`page.image.${name}`);
    },
    get hint() {
      return t(`page.image.${name}_hint`);
    },
  };
}

export const ICC_ACTIONS: readonly { value: IccMode; label: string; hint: string }[] = [
  action("", "keep"),
  action("assign", "assign"),
  action("convert", "convert"),
  action("strip", "strip"),
];

export const RENDERING_INTENTS: readonly { value: string; label: string }[] = ["relative", "perceptual", "saturation", "absolute"].map(
  (value) => ({
    value,
    get label() {
      return t(`page.image.intent_${value}`);
    },
  }),
);

export const FRAME_RATES: readonly string[] = ["23.976", "24", "25", "30", "50", "60"];

export const bitDepthWarning = () => t("page.image.bit_depth_warning");
export const alphaWarning = () => t("page.image.alpha_warning");

/** The profile list entry fields the panel reads. */
export interface ProfileRef {
  name: string;
  path: string;
}

interface MenuOption {
  value: string;
  label: string;
  disabled: boolean;
}

/** The profile menu: a placeholder, then the profiles, the first two (the preferred ones) set apart. */
export function profileOptions(profiles: readonly ProfileRef[]): MenuOption[] {
  const options: MenuOption[] = [{ value: "", label: t("page.image.choose_profile"), disabled: false }];
  profiles.forEach((profile, index) => {
    options.push({ value: profile.path, label: profile.name, disabled: false });
    if (index === 1) options.push({ value: "", label: "──────────", disabled: true });
  });
  return options;
}

/** The item fields the warnings read. */
export interface ImagePanelFields {
  preset_id: string;
  image_info?: ImageInfoFields | null;
  icc_mode: IccMode;
}

export function showsIntentMenu(iccMode: IccMode): boolean {
  return iccMode === "convert";
}

export function warnsBitDepth(item: ImagePanelFields): boolean {
  return item.image_info?.bit_depth === "16" && item.icc_mode === "convert";
}

export function warnsAlpha(item: ImagePanelFields, presets: readonly PresetRef[]): boolean {
  return item.image_info?.has_alpha === true && isJpegOutput(item.preset_id, presets);
}

interface SourceLine {
  format: string;
  size: string;
  bitDepth: string;
  alpha: boolean;
  profile: string;
}

/** The parts of the "Källa" line; an empty `bitDepth` is left out. */
export function sourceLine(info: ImageInfoFields): SourceLine {
  const text = (value: string | number | null | undefined) =>
    value === null || value === undefined ? "?" : String(value);
  const depth = info.bit_depth ?? "";
  return {
    format: text(info.format),
    size: `${text(info.width)}×${text(info.height)}`,
    bitDepth: depth === "" ? "" : t("page.image.bit_depth", { depth }),
    alpha: info.has_alpha === true,
    profile: info.profile ?? t("page.image.no_profile"),
  };
}
