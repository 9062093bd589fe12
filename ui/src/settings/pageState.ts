// The settings window's page state: the general values its tabs show, read from a
// configuration's general block with the same rules every page uses.

import type { GeneralConfig, Shortcuts, ThemePreference } from '../shell/commands';
import {
  resolveAutoRevertToPen,
  resolveDefaultEntryMode,
  resolveDragMode,
  resolveEraserMode,
  resolveInkTaper,
  resolveLaserMode,
  resolveWhiteboardBackground,
  snapCursorScale,
  type DefaultEntryMode,
  type DragMode,
  type EraserMode,
  type LaserMode,
  type WhiteboardBackground,
} from '../shared/generalSettings';
import { settingsThemeFromConfig } from './settingsPage';

export interface GeneralState {
  theme: ThemePreference;
  dragMode: DragMode;
  defaultEntryMode: DefaultEntryMode;
  whiteboardBackground: WhiteboardBackground;
  eraserMode: EraserMode;
  laserMode: LaserMode;
  cursorScale: number;
  autoRevertToPen: boolean;
  inkTaper: boolean;
  reverseArrowDirection: boolean;
  guideLines: boolean;
  preserveDrawings: boolean;
  whiteboardPreserveDrawings: boolean;
  angleSnapStep: number;
  autoStart: boolean;
}

export type GeneralKey = keyof GeneralState & keyof GeneralConfig;

export const SHORTCUT_ACTIONS = [
  'toggleDrawing',
  'clearDrawing',
  'togglePenetration',
  'screenshot',
  'pinFromClipboard',
  'zoom',
] as const satisfies readonly (keyof Shortcuts)[];

export function emptyShortcuts(): Shortcuts {
  return {
    toggleDrawing: '',
    clearDrawing: '',
    togglePenetration: '',
    screenshot: '',
    pinFromClipboard: '',
    zoom: '',
  };
}

/** The six texts of a configuration's shortcuts block; anything unreadable is empty. */
export function shortcutsFromConfig(block: unknown): Shortcuts {
  const out = emptyShortcuts();
  if (typeof block !== 'object' || block === null) return out;
  const source = block as Record<string, unknown>;
  for (const action of SHORTCUT_ACTIONS) {
    const value = source[action];
    if (typeof value === 'string') out[action] = value;
  }
  return out;
}

const flag = (value: unknown, fallback: boolean): boolean =>
  typeof value === 'boolean' ? value : fallback;

function snapStep(value: unknown): number {
  return typeof value === 'number' && value >= 1 && value <= 90 ? value : 15;
}

/** What the tabs show before any configuration arrives, and for a missing block. */
export function generalStateFromConfig(block: unknown): GeneralState {
  const g = (typeof block === 'object' && block !== null ? block : {}) as Record<string, unknown>;
  return {
    theme: settingsThemeFromConfig(g),
    dragMode: resolveDragMode(g),
    defaultEntryMode: resolveDefaultEntryMode(g.defaultEntryMode),
    whiteboardBackground: resolveWhiteboardBackground(g.whiteboardBackground),
    eraserMode: resolveEraserMode(g.eraserMode),
    laserMode: resolveLaserMode(g.laserMode),
    cursorScale: snapCursorScale(g.cursorScale),
    autoRevertToPen: resolveAutoRevertToPen(g.autoRevertToPen),
    inkTaper: resolveInkTaper(g.inkTaper),
    reverseArrowDirection: flag(g.reverseArrowDirection, false),
    guideLines: flag(g.guideLines, false),
    preserveDrawings: flag(g.preserveDrawings, false),
    whiteboardPreserveDrawings: flag(g.whiteboardPreserveDrawings, true),
    angleSnapStep: snapStep(g.angleSnapStep),
    autoStart: flag(g.autoStart, true),
  };
}

/** The theme of the page before the configuration arrives is dark, like its first paint. */
export function initialGeneralState(): GeneralState {
  return generalStateFromConfig(null);
}
