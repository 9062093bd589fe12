// Snapshots of a record's geometry for undo, and the moves and transforms that edits apply
// to a writable record (always inside the store's `change`).
import { cloneActionOffset, refreshBounds, type Pt } from '../geometry';
import {
  copyPoint,
  type Bounds,
  type DrawingAction,
  type EraserAction,
  type InkPoint,
  type ReadonlyAction,
  type Snapshot,
} from '../model';

const copyBounds = (b: Bounds): Bounds => ({ ...b });

/** Copies of what undo needs to put a record back: points, erasers, caches, size and turn. */
export function takeSnapshot(a: ReadonlyAction, index: number): Snapshot {
  const snap: {
    -readonly [K in keyof Snapshot]: Snapshot[K];
  } = { points: a.points.map((p) => copyPoint(p)), index };
  if (a.attachedErasers) snap.attachedErasers = [...a.attachedErasers];
  if (a.bbox) snap.bbox = copyBounds(a.bbox);
  if (a.tool === 'rect' || a.tool === 'ellipse') {
    if (a.rectHit) snap.rectHit = { ...a.rectHit };
    if (a.ellipseHit) snap.ellipseHit = { ...a.ellipseHit };
  }
  if ('rotation' in a && a.rotation !== undefined) snap.rotation = a.rotation;
  if ('fontSize' in a && a.fontSize !== undefined) snap.fontSize = a.fontSize;
  if (a.tool === 'text' && a.textWidth !== undefined) snap.textWidth = a.textWidth;
  if ('stretchX' in a && a.stretchX !== undefined) snap.stretchX = a.stretchX;
  return snap;
}

type Optional = 'rotation' | 'fontSize' | 'textWidth' | 'stretchX';

function setOrRemove(w: DrawingAction, key: Optional, value: number | undefined): void {
  const r = w as unknown as Record<string, unknown>;
  if (value === undefined) delete r[key];
  else r[key] = value;
}

/**
 * Puts a snapshot back onto a writable record. The eraser records it lists are the store's
 * own objects, kept by reference so that every record sharing one keeps sharing it.
 */
export function restoreSnapshot(w: DrawingAction, snap: Snapshot): void {
  w.points = snap.points.map((p) => copyPoint(p));
  if (snap.attachedErasers) w.attachedErasers = [...snap.attachedErasers] as EraserAction[];
  else delete w.attachedErasers;
  if (snap.bbox) w.bbox = copyBounds(snap.bbox);
  else delete w.bbox;
  if (w.tool === 'rect' || w.tool === 'ellipse') {
    if (snap.rectHit) w.rectHit = { ...snap.rectHit };
    else delete w.rectHit;
    if (snap.ellipseHit) w.ellipseHit = { ...snap.ellipseHit };
    else delete w.ellipseHit;
  }
  const turns =
    w.tool === 'rect' || w.tool === 'ellipse' || w.tool === 'text' || w.tool === 'stamp';
  if (turns) setOrRemove(w, 'rotation', snap.rotation);
  if (w.tool === 'text' || w.tool === 'stamp') {
    setOrRemove(w, 'fontSize', snap.fontSize);
    setOrRemove(w, 'stretchX', snap.stretchX);
  }
  if (w.tool === 'text') setOrRemove(w, 'textWidth', snap.textWidth);
}

/** Whether a record's geometry differs from a snapshot of it. */
export function differsFrom(a: ReadonlyAction, snap: Snapshot): boolean {
  if (a.points.length !== snap.points.length) return true;
  for (let i = 0; i < a.points.length; i++) {
    const p = a.points[i] as InkPoint;
    const q = snap.points[i] as InkPoint;
    if (p.x !== q.x || p.y !== q.y) return true;
  }
  const field = (k: Optional) => (a as unknown as Record<string, number | undefined>)[k];
  return (['rotation', 'fontSize', 'textWidth', 'stretchX'] as const).some(
    (k) => field(k) !== snap[k],
  );
}

/**
 * Moves a record and the erasers cut out of it. An eraser may be shared by several records,
 * so each is replaced by a moved copy: the others keep their cut where it was, and undo puts
 * the shared one back.
 */
export function moveBy(w: DrawingAction, dx: number, dy: number): void {
  w.points = w.points.map((p) => copyPoint(p, dx, dy));
  if (w.attachedErasers)
    w.attachedErasers = w.attachedErasers.map((e) => cloneActionOffset(e, dx, dy));
}

/**
 * Maps every point of a record through a function, and its erasers as new eraser records
 * (with their own bounds), so no eraser object is ever changed in place.
 */
export function mapPoints(w: DrawingAction, f: (p: Pt) => Pt): void {
  const map = (p: InkPoint): InkPoint => {
    const q = f(p);
    const out: InkPoint = { x: q.x, y: q.y };
    if (p.pressure !== undefined) out.pressure = p.pressure;
    if (p.t !== undefined) out.t = p.t;
    return out;
  };
  w.points = w.points.map(map);
  if (w.attachedErasers) {
    w.attachedErasers = w.attachedErasers.map((e) => {
      const moved: EraserAction = { ...e, points: e.points.map(map) };
      refreshBounds(moved);
      return moved;
    });
  }
}
