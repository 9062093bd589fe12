// One short toast near the bottom of the overlay confirming tool, colour, width and other
// changes; a new toast replaces the old one. Also counts how often the zoom hint was shown.
import { reactive } from 'vue';
import { t } from '../shell/i18n';
import type { ToolId } from '../shared/toolModel';

export const STYLE_TOAST_MS = 1200;
export const MESSAGE_TOAST_MS = 1500;
export const ZOOM_HINT_KEY = 'quillora:zoom-hint-shown-count';
const ZOOM_HINT_LIMIT = 5;

export interface ToastState {
  text: string;
  tool: ToolId | null;
  color: string | null;
  width: number | null;
}

export interface ToastTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** The lead shown before a width toast's text: a bar as thick as the width. */
export const widthBarHeight = (width: number): number => Math.max(1.5, width * 1.2);

function hasText(key: string): boolean {
  return t(key) !== key;
}

export function useToast(timers: ToastTimers = window) {
  const state = reactive<ToastState>({ text: '', tool: null, color: null, width: null });
  let timer: unknown = null;

  function clear(): void {
    state.text = '';
    state.tool = null;
    state.color = null;
    state.width = null;
  }

  function stopTimer(): void {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
  }

  function show(next: ToastState, ms: number): void {
    stopTimer();
    Object.assign(state, next);
    timer = timers.setTimeout(() => {
      timer = null;
      clear();
    }, ms);
  }

  return {
    state,
    showTool(tool: ToolId): void {
      const key = `tools.${tool}`;
      show({ text: hasText(key) ? t(key) : tool, tool, color: null, width: null }, STYLE_TOAST_MS);
    },
    showColor(color: string): void {
      const key = `colors.${color.toUpperCase()}`;
      show({ text: hasText(key) ? t(key) : color, tool: null, color, width: null }, STYLE_TOAST_MS);
    },
    showWidth(width: number, label?: string): void {
      show({ text: label ?? `${width}px`, tool: null, color: null, width }, STYLE_TOAST_MS);
    },
    showMessage(text: string): void {
      show({ text, tool: null, color: null, width: null }, MESSAGE_TOAST_MS);
    },
    dispose(): void {
      stopTimer();
      clear();
    },
  };
}

export type Toast = ReturnType<typeof useToast>;

/** Whether this zoom entry may show its hint; the first five entries of a profile do. */
export function zoomHintAllowed(storage: Storage | null | undefined = globalThis.localStorage) {
  if (!storage) return true;
  let count: number;
  try {
    const text = storage.getItem(ZOOM_HINT_KEY) ?? '';
    count = /^\d+$/.test(text) && Number(text) > 0 ? Number(text) : 0;
  } catch {
    return true;
  }
  if (count >= ZOOM_HINT_LIMIT) return false;
  try {
    storage.setItem(ZOOM_HINT_KEY, String(count + 1));
  } catch {
    // A profile that cannot count keeps showing the hint.
  }
  return true;
}
