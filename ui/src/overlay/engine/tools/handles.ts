// Reshape handles: where a selected record's (or a group's) handles sit, which one lies
// under the pointer, and how the live layer draws them.
import { actionRotation, centerOf, editBox, rotateAbout, type Pt } from '../geometry';
import type { HandleSet } from '../decorations';
import { boxToBounds } from '../geometry';
import { isLockedLine, type Box, type InkPoint, type ReadonlyAction } from '../model';
import { quadPoint } from '../outline';

export type HandleId = 'tl' | 'tr' | 'br' | 'bl' | 'rotate' | 'p0' | 'p1' | 'bend';

export interface ReshapeHandle {
  id: HandleId;
  x: number;
  y: number;
  cursor: string;
}

export const PICK_RADIUS = 10;
export const ROTATE_GAP = 28;

const CURSORS: Record<HandleId, string> = {
  tl: 'nwse-resize',
  br: 'nwse-resize',
  tr: 'nesw-resize',
  bl: 'nesw-resize',
  rotate: 'rotate',
  p0: 'grab',
  p1: 'grab',
  bend: 'move',
};

const RESHAPABLE = new Set([
  'line',
  'arrow',
  'rect',
  'ellipse',
  'text',
  'stamp',
  'pen',
  'highlighter',
]);

export const isReshapable = (a: ReadonlyAction): boolean => RESHAPABLE.has(a.tool);

/** Lines, arrows and locked lines: end handles and a bend handle instead of a box. */
export const isLineLike = (a: ReadonlyAction): boolean =>
  a.tool === 'line' || a.tool === 'arrow' || isLockedLine(a);

/** Records that keep their rotation as a field rather than in their points. */
export const isTurnable = (a: ReadonlyAction): boolean =>
  a.tool === 'rect' || a.tool === 'ellipse' || a.tool === 'text' || a.tool === 'stamp';

const handle = (id: HandleId, p: Pt): ReshapeHandle => ({
  id,
  x: p.x,
  y: p.y,
  cursor: CURSORS[id],
});

/** The corner of a box a handle sits on, and the corner opposite it. */
export function cornerOf(b: Box, id: HandleId): Pt {
  return {
    x: id === 'tr' || id === 'br' ? b.x1 : b.x0,
    y: id === 'bl' || id === 'br' ? b.y1 : b.y0,
  };
}

export function oppositeCorner(b: Box, id: HandleId): Pt {
  const opposite: Partial<Record<HandleId, HandleId>> = { tl: 'br', tr: 'bl', br: 'tl', bl: 'tr' };
  return cornerOf(b, opposite[id] ?? 'br');
}

export const boxCentre = (b: Box): Pt => centerOf(boxToBounds(b));

/** Corner handles and the rotate handle of a box, turned about its centre. */
function boxHandles(b: Box, turn: number): ReshapeHandle[] {
  const c = boxCentre(b);
  const at = (p: Pt) => rotateAbout(p, c, turn);
  return [
    handle('tl', at(cornerOf(b, 'tl'))),
    handle('tr', at(cornerOf(b, 'tr'))),
    handle('br', at(cornerOf(b, 'br'))),
    handle('bl', at(cornerOf(b, 'bl'))),
    handle('rotate', at({ x: c.x, y: b.y0 - ROTATE_GAP })),
  ];
}

/** The middle of a line: of its curve when bent, else of its chord. */
export function lineMiddle(points: readonly InkPoint[]): Pt {
  const p0 = points[0] as Pt;
  const last = points[points.length - 1] as Pt;
  if (points.length >= 3) return quadPoint(p0, points[1] as Pt, last, 0.5);
  return { x: (p0.x + last.x) / 2, y: (p0.y + last.y) / 2 };
}

/** A single record's handles in picking order, or null when it shows none. */
export function recordHandles(a: ReadonlyAction): ReshapeHandle[] | null {
  if (!isReshapable(a) || a.points.length === 0) return null;
  const box = editBox(a);
  if (!box) return null;
  if (isLineLike(a)) {
    const pts = a.points as readonly InkPoint[];
    const c = boxCentre(box);
    return [
      handle('p0', pts[0] as Pt),
      handle('bend', lineMiddle(pts)),
      handle('p1', pts[pts.length - 1] as Pt),
      handle('rotate', { x: c.x, y: box.y0 - ROTATE_GAP }),
    ];
  }
  return boxHandles(box, actionRotation(a));
}

/** A group's corner and rotate handles, never turned. */
export const groupHandlesOf = (box: Box): ReshapeHandle[] => boxHandles(box, 0);

/** The nearest handle within the pick radius; on a tie the first in order. */
export function pickHandle(handles: readonly ReshapeHandle[], p: Pt): ReshapeHandle | null {
  let best: ReshapeHandle | null = null;
  let bestD = Infinity;
  for (const h of handles) {
    const d = Math.hypot(h.x - p.x, h.y - p.y);
    if (d <= PICK_RADIUS && d < bestD) {
      best = h;
      bestD = d;
    }
  }
  return best;
}

/** How the live layer draws handles: the rotate handle on a stem from the box's top. */
export function handleSet(handles: readonly ReshapeHandle[], stemFrom: Pt | null): HandleSet {
  const rotate = handles.find((h) => h.id === 'rotate');
  return {
    stem: rotate && stemFrom ? { from: stemFrom, to: { x: rotate.x, y: rotate.y } } : undefined,
    handles: handles.map((h) => ({
      kind: h.id === 'rotate' ? 'rotate' : h.id === 'bend' ? 'bend' : 'square',
      x: h.x,
      y: h.y,
    })),
  };
}

/** Where a record's stem starts: the top centre of its box, turned with it (lines: never). */
export function stemStart(a: ReadonlyAction): Pt | null {
  const box = editBox(a);
  if (!box) return null;
  const c = boxCentre(box);
  const top = { x: c.x, y: box.y0 };
  return isLineLike(a) ? top : rotateAbout(top, c, actionRotation(a));
}
