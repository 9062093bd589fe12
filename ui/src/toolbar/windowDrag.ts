// Dragging the toolbar window by its grab strip: the window follows the pointer's screen
// position, at most once per frame, clamped 8 px inside the overlay's monitor.
import type { MonitorLogicalBounds } from '../shell/commands';
import { PANEL_WIDTH } from '../shared/toolModel';
import { clampIntoBounds } from './toolbarPosition';

const TRUST_SLACK = 2;
/** The panel height to clamp with before it has been measured. */
const UNMEASURED_HEIGHT = 400;

const near = (a: number, b: number) => Math.abs(a - b) <= TRUST_SLACK;

/**
 * The pointer's screen position for an event: the event's own screen coordinates when they
 * agree with the window origin plus the client point, else that sum. Some pointer sources
 * report zeros or the client point as screen coordinates.
 */
export function pointerScreenPosition(
  origin: { x: number; y: number },
  e: { clientX: number; clientY: number; screenX: number; screenY: number },
): { x: number; y: number } {
  const sum = { x: origin.x + e.clientX, y: origin.y + e.clientY };
  let trusted = near(e.screenX, sum.x) && near(e.screenY, sum.y);
  if (e.screenX === 0 && e.screenY === 0) trusted = near(sum.x, 0) && near(sum.y, 0);
  const windowAway = !near(origin.x, 0) || !near(origin.y, 0);
  if (near(e.screenX, e.clientX) && near(e.screenY, e.clientY) && windowAway) trusted = false;
  return trusted ? { x: e.screenX, y: e.screenY } : sum;
}

export interface DragGeometry {
  /** The press's client position. */
  grab: { x: number; y: number };
  k: number;
  bounds: MonitorLogicalBounds | null;
  /** The measured panel height in page pixels, 0 when not yet measured. */
  panelHeight: number;
}

/** Where the window goes for a pointer at `screen`: unclamped while the bounds are unknown. */
export function dragTarget(screen: { x: number; y: number }, g: DragGeometry) {
  const left = (screen.x - g.grab.x) * g.k;
  const top = (screen.y - g.grab.y) * g.k;
  if (!g.bounds) return { left, top };
  const h = (g.panelHeight > 0 ? g.panelHeight : UNMEASURED_HEIGHT) * g.k;
  return clampIntoBounds(left, top, PANEL_WIDTH * g.k, h, g.bounds);
}
