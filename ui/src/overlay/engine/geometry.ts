// Bounds, edit boxes, text and stamp metrics, angle snapping and moved copies of records.
import { effectiveOutlineWidth } from '../../shared/toolModel';
import { maxInkRadius } from './ink';
import {
  copyPoint,
  DEFAULT_FONT_SIZE,
  DEFAULT_TEXT_WIDTH,
  isLockedLine,
  type Bounds,
  type Box,
  type DrawingAction,
  type EraserAction,
  type Frozen,
  type InkPoint,
  type ReadonlyAction,
  type ReadonlyStamp,
  type ReadonlyText,
} from './model';

export interface Pt {
  x: number;
  y: number;
}

export function actionRotation(a: ReadonlyAction): number {
  if (a.tool !== 'rect' && a.tool !== 'ellipse' && a.tool !== 'text' && a.tool !== 'stamp')
    return 0;
  const r = a.rotation;
  return typeof r === 'number' && Number.isFinite(r) ? r : 0;
}

export function actionStretchX(a: ReadonlyAction): number {
  if (a.tool !== 'text' && a.tool !== 'stamp') return 1;
  const s = a.stretchX;
  return typeof s === 'number' && Number.isFinite(s) && s > 0 ? s : 1;
}

/** A line, arrow or locked line with a control point: the quadratic from first to last point. */
export function isCurved(a: ReadonlyAction): boolean {
  return (a.tool === 'line' || a.tool === 'arrow' || isLockedLine(a)) && a.points.length >= 3;
}

export function pointBounds(points: readonly Pt[]): Bounds {
  let x1 = Infinity;
  let y1 = Infinity;
  let x2 = -Infinity;
  let y2 = -Infinity;
  for (const p of points) {
    if (p.x < x1) x1 = p.x;
    if (p.y < y1) y1 = p.y;
    if (p.x > x2) x2 = p.x;
    if (p.y > y2) y2 = p.y;
  }
  return { x1, y1, x2, y2 };
}

export function grow(b: Bounds, p: number): Bounds {
  return { x1: b.x1 - p, y1: b.y1 - p, x2: b.x2 + p, y2: b.y2 + p };
}

/** The smallest box holding both; null stands for nothing. */
export const uniteBounds = (a: Bounds | null, b: Bounds | null): Bounds | null =>
  !a
    ? b
    : !b
      ? a
      : {
          x1: Math.min(a.x1, b.x1),
          y1: Math.min(a.y1, b.y1),
          x2: Math.max(a.x2, b.x2),
          y2: Math.max(a.y2, b.y2),
        };

export function boundsOverlap(a: Bounds, b: Bounds): boolean {
  return a.x1 <= b.x2 && a.x2 >= b.x1 && a.y1 <= b.y2 && a.y2 >= b.y1;
}

export function inBounds(b: Bounds, p: Pt): boolean {
  return p.x >= b.x1 && p.x <= b.x2 && p.y >= b.y1 && p.y <= b.y2;
}

export const boxToBounds = (b: Box): Bounds => ({ x1: b.x0, y1: b.y0, x2: b.x1, y2: b.y1 });
export const boundsToBox = (b: Bounds): Box => ({ x0: b.x1, y0: b.y1, x1: b.x2, y1: b.y2 });

/** Exact bounds of a quadratic curve: its ends plus the extreme point on each axis. */
export function quadBounds(p0: Pt, p1: Pt, p2: Pt): Bounds {
  const pts: Pt[] = [p0, p2];
  for (const axis of ['x', 'y'] as const) {
    const den = p0[axis] - 2 * p1[axis] + p2[axis];
    if (Math.abs(den) > 1e-12) {
      const t = (p0[axis] - p1[axis]) / den;
      if (t > 0 && t < 1) {
        const u = 1 - t;
        pts.push({
          x: u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
          y: u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y,
        });
      }
    }
  }
  return pointBounds(pts);
}

export function rotateAbout(p: Pt, c: Pt, angle: number): Pt {
  if (angle === 0) return { x: p.x, y: p.y };
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const dx = p.x - c.x;
  const dy = p.y - c.y;
  return { x: c.x + dx * cos - dy * sin, y: c.y + dx * sin + dy * cos };
}

/** Axis-aligned bounds of a rectangle rotated about a centre. */
export function rotatedBounds(b: Bounds, c: Pt, angle: number): Bounds {
  if (angle === 0) return { ...b };
  return pointBounds(
    [
      { x: b.x1, y: b.y1 },
      { x: b.x2, y: b.y1 },
      { x: b.x2, y: b.y2 },
      { x: b.x1, y: b.y2 },
    ].map((p) => rotateAbout(p, c, angle)),
  );
}

export const centerOf = (b: Bounds): Pt => ({ x: (b.x1 + b.x2) / 2, y: (b.y1 + b.y2) / 2 });

// Text.

export const fontSizeOf = (a: ReadonlyText | ReadonlyStamp): number =>
  typeof a.fontSize === 'number' && a.fontSize > 0 ? a.fontSize : DEFAULT_FONT_SIZE;

export const textLineHeight = (fontSize: number): number => Math.round(fontSize * 1.3);

export const textLines = (text: string): string[] => text.split('\n');

export const textWidthOf = (a: ReadonlyText): number =>
  typeof a.textWidth === 'number' ? a.textWidth : DEFAULT_TEXT_WIDTH;

export function textBox(a: ReadonlyText): Bounds {
  const p = a.points[0] ?? { x: 0, y: 0 };
  const h = textLineHeight(fontSizeOf(a));
  const x1 = p.x + 2;
  const y1 = p.y - h / 2;
  return { x1, y1, x2: x1 + textWidthOf(a), y2: y1 + Math.max(1, textLines(a.text).length) * h };
}

/** The padded text box before rotation (hit tests work in the text's own frame). */
export function paddedTextBox(a: ReadonlyText): Bounds {
  const p = a.points[0] ?? { x: 0, y: 0 };
  const h = textLineHeight(fontSizeOf(a));
  const o = a.textOutline ? effectiveOutlineWidth(a.textOutline) : 0;
  const top = p.y - h / 2;
  const lines = Math.max(1, textLines(a.text).length);
  return {
    x1: p.x - 10 - o,
    y1: top - 10 - o,
    x2: p.x + textWidthOf(a) + 20 + o,
    y2: top + lines * h + 10 + o,
  };
}

export function textBounds(a: ReadonlyText): Bounds {
  return rotatedBounds(paddedTextBox(a), centerOf(textBox(a)), actionRotation(a));
}

// Stamps.

export interface StampMetrics {
  R: number;
  labelSize: number;
  ring: number;
  blur: number;
  offsetX: number;
  offsetY: number;
  shadowAlpha: number;
  shadowExtent: number;
}

export function stampMetrics(a: ReadonlyStamp): StampMetrics {
  const size = fontSizeOf(a);
  const single = [...a.text].length <= 1;
  const R = size * (single ? 0.82 : 0.96);
  const blur = Math.max(3.5, R * 0.28);
  const offsetX = Math.max(1.25, R * 0.1);
  const offsetY = Math.max(1.75, R * 0.14);
  return {
    R,
    labelSize: size * (single ? 0.8 : 0.74),
    ring: Math.min(3, Math.max(1.75, R * 0.1)),
    blur,
    offsetX,
    offsetY,
    shadowAlpha: 0.4,
    shadowExtent: blur + Math.max(offsetX, offsetY) + 2,
  };
}

export function stampBounds(a: ReadonlyStamp): Bounds {
  const p = a.points[0] ?? { x: 0, y: 0 };
  const m = stampMetrics(a);
  const hw = m.R * actionStretchX(a) + m.shadowExtent;
  const hh = m.R + m.shadowExtent;
  return rotatedBounds(
    { x1: p.x - hw, y1: p.y - hh, x2: p.x + hw, y2: p.y + hh },
    p,
    actionRotation(a),
  );
}

export function stampEllipseBox(a: ReadonlyStamp): Box {
  const p = a.points[0] ?? { x: 0, y: 0 };
  const R = stampMetrics(a).R;
  const rx = R * actionStretchX(a);
  return { x0: p.x - rx, y0: p.y - R, x1: p.x + rx, y1: p.y + R };
}

// Padded bounds.

export const arrowHeadHalfWidth = (w: number): number => Math.max(8, w * 2.5);

/**
 * How far paint reaches from a record's points: pressure and slow strokes widen ink past
 * half the width, and arrow heads spread wider than the shaft.
 */
export function inkExtent(a: ReadonlyAction): number {
  const half = a.lineWidth / 2;
  if ((a.tool === 'pen' || a.tool === 'highlighter') && !(a.tool === 'pen' && a.dashStyle)) {
    return Math.max(half, maxInkRadius(a.lineWidth, a.tool, a.pointerType, a.lockedLine === true));
  }
  if (a.tool === 'arrow') return Math.max(half, arrowHeadHalfWidth(a.lineWidth));
  return half;
}

export function paddingOf(a: ReadonlyAction): number {
  return Math.max(20, inkExtent(a) + 10);
}

function shapeRotatedBounds(p0: Pt, p1: Pt, angle: number): Bounds {
  const b = pointBounds([p0, p1]);
  return rotatedBounds(b, centerOf(b), angle);
}

function geometryBounds(a: ReadonlyAction): Bounds {
  const pts = a.points;
  if ((a.tool === 'rect' || a.tool === 'ellipse') && pts.length >= 2) {
    const rot = actionRotation(a);
    if (rot !== 0) return shapeRotatedBounds(pts[0] as Pt, pts[1] as Pt, rot);
  }
  if (isCurved(a)) {
    return quadBounds(pts[0] as Pt, pts[1] as Pt, pts[pts.length - 1] as Pt);
  }
  return pointBounds(pts);
}

export function paddedPointBounds(a: ReadonlyAction): Bounds {
  return grow(geometryBounds(a), paddingOf(a));
}

export function refreshBounds(a: DrawingAction): void {
  if (a.tool === 'rect' || a.tool === 'ellipse') {
    delete a.rectHit;
    delete a.ellipseHit;
  }
  if (a.points.length === 0) {
    delete a.bbox;
    return;
  }
  if (a.tool === 'text' && typeof a.textWidth === 'number') a.bbox = textBounds(a);
  else if (a.tool === 'stamp') a.bbox = stampBounds(a);
  else a.bbox = paddedPointBounds(a);
  if ((a.tool === 'rect' || a.tool === 'ellipse') && a.points.length >= 2) {
    const p0 = a.points[0] as InkPoint;
    const p1 = a.points[1] as InkPoint;
    a.rectHit = {
      x0: Math.min(p0.x, p1.x),
      y0: Math.min(p0.y, p1.y),
      x1: Math.max(p0.x, p1.x),
      y1: Math.max(p0.y, p1.y),
    };
    a.ellipseHit = {
      cx: (p0.x + p1.x) / 2,
      cy: (p0.y + p1.y) / 2,
      rx: Math.abs(p1.x - p0.x) / 2,
      ry: Math.abs(p1.y - p0.y) / 2,
    };
  }
}

export function actionBounds(a: ReadonlyAction): Bounds {
  if (a.tool === 'text') return textBounds(a);
  if (a.tool === 'stamp') return a.bbox ?? stampBounds(a);
  return a.bbox ?? paddedPointBounds(a);
}

export function editBox(a: ReadonlyAction): Box | null {
  if (a.tool === 'text') return boundsToBox(textBox(a));
  if (a.tool === 'stamp') return stampEllipseBox(a);
  const pts = a.points;
  if (pts.length < 2) return null;
  if (a.tool === 'rect' || a.tool === 'ellipse') {
    const p0 = pts[0] as Pt;
    const p1 = pts[1] as Pt;
    return {
      x0: Math.min(p0.x, p1.x),
      y0: Math.min(p0.y, p1.y),
      x1: Math.max(p0.x, p1.x),
      y1: Math.max(p0.y, p1.y),
    };
  }
  if (isCurved(a))
    return boundsToBox(quadBounds(pts[0] as Pt, pts[1] as Pt, pts[pts.length - 1] as Pt));
  return boundsToBox(pointBounds(pts));
}

export function rotatedEditBox(a: ReadonlyAction): Box {
  const box = editBox(a);
  if (!box) return boundsToBox(actionBounds(a));
  const b = boxToBounds(box);
  return boundsToBox(rotatedBounds(b, centerOf(b), actionRotation(a)));
}

// Snapping.

const DEG = Math.PI / 180;

export function clampAngleSnapStep(degrees: number): number {
  if (!Number.isFinite(degrees)) return 15;
  return Math.min(90, Math.max(1, degrees));
}

function validStep(step: number): number {
  return Number.isFinite(step) && step > 0 ? step : 15;
}

export function snapAngle(anchor: Pt, point: Pt, step = 15): Pt {
  const s = validStep(step) * DEG;
  const dx = point.x - anchor.x;
  const dy = point.y - anchor.y;
  const dist = Math.hypot(dx, dy);
  const angle = Math.round(Math.atan2(dy, dx) / s) * s;
  return { x: anchor.x + Math.cos(angle) * dist, y: anchor.y + Math.sin(angle) * dist };
}

/** With constrain, the delta that puts base + delta on a multiple of the step. */
export function snapRotationDelta(
  base: number,
  delta: number,
  constrain: boolean,
  step = 15,
): number {
  if (!constrain) return delta;
  const s = validStep(step) * DEG;
  return Math.round((base + delta) / s) * s - base;
}

// Moved copies.

const moveBounds = (b: Bounds, dx: number, dy: number): Bounds => ({
  x1: b.x1 + dx,
  y1: b.y1 + dy,
  x2: b.x2 + dx,
  y2: b.y2 + dy,
});

export function cloneActionOffset<T extends DrawingAction>(
  action: T | Frozen<T>,
  dx: number,
  dy: number,
): T {
  const copy = { ...action } as T;
  copy.points = action.points.map((p) => copyPoint(p, dx, dy));
  if (action.bbox) copy.bbox = moveBounds(action.bbox, dx, dy);
  if (action.attachedErasers) {
    copy.attachedErasers = action.attachedErasers.map((e) =>
      cloneActionOffset(e as EraserAction, dx, dy),
    );
  }
  if (copy.tool === 'text' && copy.textOutline) copy.textOutline = { ...copy.textOutline };
  const src = action as ReadonlyAction;
  if (
    (src.tool === 'rect' || src.tool === 'ellipse') &&
    (copy.tool === 'rect' || copy.tool === 'ellipse')
  ) {
    if (src.rectHit) {
      copy.rectHit = {
        x0: src.rectHit.x0 + dx,
        y0: src.rectHit.y0 + dy,
        x1: src.rectHit.x1 + dx,
        y1: src.rectHit.y1 + dy,
      };
    }
    if (src.ellipseHit)
      copy.ellipseHit = {
        ...src.ellipseHit,
        cx: src.ellipseHit.cx + dx,
        cy: src.ellipseHit.cy + dy,
      };
    if (src.mosaic) {
      const r = src.mosaic.rect;
      copy.mosaic = { source: src.mosaic.source, rect: { ...r, x: r.x + dx, y: r.y + dy } };
    }
  }
  return copy;
}

export function distToSegment(p: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  let t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = Math.max(0, Math.min(1, t));
  return Math.hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}
