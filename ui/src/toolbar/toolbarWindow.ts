// The toolbar window's own geometry: sized to its panel, kept inside the overlay's monitor,
// put back where the user left it.
import { currentWindow } from '../shell/bridge';
import { command, type MonitorLogicalBounds } from '../shell/commands';
import { emitToolbarPanelHeight } from '../shell/overlayBridge';
import { getPanelHeight, PANEL_WIDTH, refreshRatio, setPanelHeight } from '../shared/toolModel';
import {
  clampIntoBounds,
  loadToolbarPosition,
  reanchorTop,
  REANCHOR_MIN_CHANGE,
  saveToolbarPosition,
  toLogicalPosition,
} from './toolbarPosition';

/** Height changes move the window with a wider margin than the plain clamp. */
const REANCHOR_MARGIN = 12;

export async function monitorBounds(): Promise<MonitorLogicalBounds | null> {
  try {
    return await command('get_overlay_monitor_logical_bounds');
  } catch {
    return null;
  }
}

async function scaleFactor(): Promise<number> {
  try {
    const s = await currentWindow.scaleFactor();
    return s > 0 ? s : 1;
  } catch {
    return 1;
  }
}

/** The ratio k from the window's scale factor read once. */
const ratioFor = (scale: number) => refreshRatio(() => Promise.resolve(scale));

/** The window's outer position in logical pixels, or null when it cannot be read. */
export async function windowPosition(): Promise<{ left: number; top: number } | null> {
  try {
    const [position, scale] = await Promise.all([currentWindow.outerPosition(), scaleFactor()]);
    return { left: position.x / scale, top: position.y / scale };
  } catch {
    return null;
  }
}

function panelBox(k: number, height = getPanelHeight()) {
  return { w: PANEL_WIDTH * k, h: height * k };
}

export async function restoreToolbarWindowPosition(): Promise<void> {
  const stored = loadToolbarPosition();
  if (!stored) return;
  const scale = await scaleFactor();
  const logical = toLogicalPosition(stored, scale);
  const k = await ratioFor(scale);
  let { left, top } = logical;
  const bounds = await monitorBounds();
  if (bounds) {
    const { w, h } = panelBox(k);
    ({ left, top } = clampIntoBounds(left, top, w, h, bounds));
  }
  try {
    await currentWindow.setPosition(left, top);
  } catch (error) {
    console.error('Failed to restore toolbar position:', error);
    return;
  }
  if (stored.coordSpace !== 'logical' || left !== logical.left || top !== logical.top) {
    await saveToolbarPosition(left, top);
  }
}

export async function clampToolbarWindowIntoMonitor(): Promise<void> {
  const [position, bounds, scale] = await Promise.all([
    windowPosition(),
    monitorBounds(),
    scaleFactor(),
  ]);
  if (!position || !bounds) return;
  const k = await ratioFor(scale);
  const { w, h } = panelBox(k);
  const next = clampIntoBounds(position.left, position.top, w, h, bounds);
  if (next.left === position.left && next.top === position.top) return;
  try {
    await currentWindow.setPosition(next.left, next.top);
  } catch (error) {
    console.error('Failed to keep toolbar inside the monitor:', error);
    return;
  }
  await saveToolbarPosition(next.left, next.top);
}

/** Sizes the window to a panel of w x h page pixels and tells the overlay the height. */
export async function setToolbarWindowSize(w: number, h: number): Promise<void> {
  if (!(w > 0) || !(h > 0)) return;
  setPanelHeight(h);
  emitToolbarPanelHeight(h);
  const k = await ratioFor(await scaleFactor());
  try {
    await currentWindow.setSize(Math.ceil(w * k), Math.ceil(h * k));
  } catch (error) {
    console.error('Failed to size toolbar window:', error);
  }
}

/** Moves the window so that a panel which grew or shrank keeps its place on the screen. */
export async function reanchorOnHeightChange(
  oldH: number,
  newH: number,
  persist: boolean,
): Promise<void> {
  if (!(oldH > 0) || !(newH > 0) || Math.abs(newH - oldH) < REANCHOR_MIN_CHANGE) return;
  const [position, bounds, scale] = await Promise.all([
    windowPosition(),
    monitorBounds(),
    scaleFactor(),
  ]);
  if (!position || !bounds) return;
  const top = reanchorTop(position.top, oldH, newH, bounds, REANCHOR_MARGIN);
  if (Math.abs(top - position.top) < 0.5) return;
  const k = await ratioFor(scale);
  const next = clampIntoBounds(position.left, top, PANEL_WIDTH * k, newH, bounds, REANCHOR_MARGIN);
  try {
    await currentWindow.setPosition(next.left, next.top);
  } catch (error) {
    console.error('Failed to move toolbar window:', error);
    return;
  }
  if (persist) await saveToolbarPosition(next.left, next.top);
}

/** The panel's height in page pixels: its surface when it has one, rounded up. */
export function measurePanelHeight(panel: HTMLElement): number {
  const surface = panel.querySelector<HTMLElement>('.overlay-panel-surface') ?? panel;
  return Math.ceil(surface.getBoundingClientRect().height);
}

/** The window's current logical outer height, or null. */
export async function windowHeight(): Promise<number | null> {
  try {
    const [size, scale] = await Promise.all([currentWindow.innerSize(), scaleFactor()]);
    return size.height / scale;
  } catch {
    return null;
  }
}
