// Where the user left the toolbar window: page storage first, the configuration behind it,
// and the two placement rules every move goes through.
import { command, type MonitorLogicalBounds } from '../shell/commands';
import { LEGACY_TOOLBAR_WINDOW_POSITION_KEY, TOOLBAR_WINDOW_POSITION_KEY } from './toolbarSeed';

export const PLACEMENT_MARGIN = 8;
/** Height changes smaller than this leave the window where it is. */
export const REANCHOR_MIN_CHANGE = 48;
/** A panel whose bottom is this close to the usable bottom counts as sitting on it. */
const BOTTOM_ANCHOR_SLACK = 16;

export interface StoredPosition {
  left: number;
  top: number;
  coordSpace: string;
}

function readKey(storage: Storage, key: string, defaultSpace: string): StoredPosition | null {
  const text = storage.getItem(key);
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const { left, top, coordSpace } = value as Record<string, unknown>;
  if (typeof left !== 'number' || typeof top !== 'number') return null;
  if (!Number.isFinite(left) || !Number.isFinite(top)) return null;
  return { left, top, coordSpace: typeof coordSpace === 'string' ? coordSpace : defaultSpace };
}

/** The stored window position: the current key, else the older physical one. */
export function loadToolbarPosition(): StoredPosition | null {
  try {
    const storage = window.localStorage;
    return (
      readKey(storage, TOOLBAR_WINDOW_POSITION_KEY, 'logical') ??
      readKey(storage, LEGACY_TOOLBAR_WINDOW_POSITION_KEY, 'physical')
    );
  } catch {
    return null;
  }
}

export function toLogicalPosition(position: StoredPosition, scale: number): StoredPosition {
  if (position.coordSpace === 'logical') return position;
  const s = scale > 0 ? scale : 1;
  return { left: position.left / s, top: position.top / s, coordSpace: 'logical' };
}

let lastSent: string | null = null;

/** Stores a logical position and tells the core, which keeps it in the configuration. */
export async function saveToolbarPosition(left: number, top: number): Promise<void> {
  const record = { left, top, coordSpace: 'logical' };
  const text = JSON.stringify(record);
  try {
    window.localStorage.setItem(TOOLBAR_WINDOW_POSITION_KEY, text);
    window.localStorage.removeItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY);
  } catch {
    // The configuration still gets it.
  }
  if (text === lastSent) return;
  lastSent = text;
  try {
    await command('save_toolbar_position', { position: record, standalone: true });
  } catch (error) {
    // The next save of the same place must go out again.
    if (lastSent === text) lastSent = null;
    console.error('Failed to save toolbar position:', error);
  }
}

/** For tests: forget what was last sent. */
export function resetSavedPositionMemory(): void {
  lastSent = null;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

function clampAxis(value: number, low: number, extent: number, size: number, margin: number) {
  const lowest = low + margin;
  const highest = Math.max(lowest, low + extent - size - margin);
  return Math.min(Math.max(value, lowest), highest);
}

/** Keeps a w x h window inside the bounds, `margin` from each edge; the top-left wins. */
export function clampIntoBounds(
  left: number,
  top: number,
  w: number,
  h: number,
  bounds: MonitorLogicalBounds,
  margin = PLACEMENT_MARGIN,
): { left: number; top: number } {
  return {
    left: clampAxis(left, bounds.left, bounds.width, w, margin),
    top: clampAxis(top, bounds.top, bounds.height, h, margin),
  };
}

/**
 * The top of a panel whose height goes from oldH to newH: one sitting on the bottom of the
 * monitor, or one that would run past it, grows upward and keeps its bottom edge.
 */
export function reanchorTop(
  top: number,
  oldH: number,
  newH: number,
  bounds: MonitorLogicalBounds,
  margin = PLACEMENT_MARGIN,
): number {
  if (!(oldH > 0) || !(newH > 0) || Math.abs(newH - oldH) < REANCHOR_MIN_CHANGE) return top;
  const usableTop = bounds.top + margin;
  const usableBottom = bounds.top + bounds.height - margin;
  const oldBottom = top + oldH;
  const bottomAnchored = oldBottom >= usableBottom - BOTTOM_ANCHOR_SLACK;
  let next = top;
  if (newH > oldH) {
    if (bottomAnchored || top + newH > usableBottom) next = oldBottom - newH;
  } else if (bottomAnchored) {
    next = oldBottom - newH;
  }
  return Math.min(Math.max(next, usableTop), Math.max(usableTop, usableBottom - newH));
}
