// Point hit tests with tolerances, and coverage of records by a marquee or a lasso.
import { fillOf, hasBorder } from '../../shared/toolModel';
import {
  actionBounds,
  actionRotation,
  actionStretchX,
  boundsOverlap,
  centerOf,
  distToSegment,
  grow,
  inBounds,
  isCurved,
  paddedTextBox,
  pointBounds,
  rotateAbout,
  stampMetrics,
  textBox,
  type Pt,
} from './geometry';
import type { Bounds, DrawingAction, ReadonlyAction, ReadonlyShape } from './model';
import { quadPoint } from './outline';
import type { ActionGrid } from './spatialIndex';

function curvePolyline(p0: Pt, p1: Pt, p2: Pt, segments: number): Pt[] {
  const out: Pt[] = [];
  for (let i = 0; i <= segments; i++) out.push(quadPoint(p0, p1, p2, i / segments));
  return out;
}

function distToPolyline(p: Pt, pts: readonly Pt[]): number {
  if (pts.length === 1) return Math.hypot(p.x - (pts[0] as Pt).x, p.y - (pts[0] as Pt).y);
  let best = Infinity;
  for (let i = 1; i < pts.length; i++)
    best = Math.min(best, distToSegment(p, pts[i - 1] as Pt, pts[i] as Pt));
  return best;
}

function strokePath(a: ReadonlyAction, curveSegs: number): readonly Pt[] {
  const pts = a.points;
  if (isCurved(a))
    return curvePolyline(pts[0] as Pt, pts[1] as Pt, pts[pts.length - 1] as Pt, curveSegs);
  return pts;
}

const isFilled = (a: ReadonlyAction): boolean => fillOf(a) > 0;

/** The shape's centre and half sizes, in its own unrotated frame. */
function shapeFrame(a: ReadonlyShape): { cx: number; cy: number; hw: number; hh: number } {
  const p0 = a.points[0] as Pt;
  const p1 = (a.points[1] ?? p0) as Pt;
  return {
    cx: (p0.x + p1.x) / 2,
    cy: (p0.y + p1.y) / 2,
    hw: Math.abs(p1.x - p0.x) / 2,
    hh: Math.abs(p1.y - p0.y) / 2,
  };
}

export function hitTestAction(
  action: ReadonlyAction,
  point: Pt,
  tolerance = 0,
  includeInterior = true,
): boolean {
  const a = action;
  if (a.points.length === 0) return false;
  if (!includeInterior && !hasBorder(a)) return false;
  if (a.bbox && !inBounds(grow(a.bbox, tolerance), point)) return false;
  const o = Math.max(10, a.lineWidth / 2 + 5) + tolerance;
  switch (a.tool) {
    case 'text': {
      if (a.text === '') return false;
      const local = rotateAbout(point, centerOf(textBox(a)), -actionRotation(a));
      return inBounds(paddedTextBox(a), local);
    }
    case 'stamp': {
      if (a.text === '') return false;
      const c = a.points[0] as Pt;
      const local = rotateAbout(point, c, -actionRotation(a));
      const R = stampMetrics(a).R;
      const dx = (local.x - c.x) / (R * actionStretchX(a) + tolerance);
      const dy = (local.y - c.y) / (R + tolerance);
      return dx * dx + dy * dy <= 1;
    }
    case 'pen':
    case 'highlighter': {
      const radius = Math.max(10, a.lineWidth * 0.65 + 5) + tolerance;
      return distToPolyline(point, strokePath(a, 24)) <= radius;
    }
    case 'line':
    case 'arrow': {
      const pts = isCurved(a) ? strokePath(a, 24) : a.points.slice(0, 2);
      return distToPolyline(point, pts) <= o;
    }
    case 'rect': {
      const f = shapeFrame(a);
      const c = { x: f.cx, y: f.cy };
      const p = rotateAbout(point, c, -actionRotation(a));
      const x0 = f.cx - f.hw;
      const x1 = f.cx + f.hw;
      const y0 = f.cy - f.hh;
      const y1 = f.cy + f.hh;
      if (includeInterior && isFilled(a) && p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1)
        return true;
      const corners = [
        { x: x0, y: y0 },
        { x: x1, y: y0 },
        { x: x1, y: y1 },
        { x: x0, y: y1 },
        { x: x0, y: y0 },
      ];
      return distToPolyline(p, corners) <= o;
    }
    case 'ellipse': {
      const f = shapeFrame(a);
      const c = { x: f.cx, y: f.cy };
      const p = rotateAbout(point, c, -actionRotation(a));
      const rx = f.hw;
      const ry = f.hh;
      if (rx < 1 || ry < 1) return Math.hypot(p.x - c.x, p.y - c.y) <= o;
      if (Math.abs(p.x - c.x) > rx + o || Math.abs(p.y - c.y) > ry + o) return false;
      const ux = (p.x - c.x) / rx;
      const uy = (p.y - c.y) / ry;
      if (includeInterior && isFilled(a) && ux * ux + uy * uy <= 1) return true;
      for (let i = 0; i < 32; i++) {
        const t = (i / 32) * Math.PI * 2;
        if (Math.hypot(p.x - (c.x + rx * Math.cos(t)), p.y - (c.y + ry * Math.sin(t))) <= o)
          return true;
      }
      return false;
    }
    default:
      return false;
  }
}

export interface FoundAction {
  action: DrawingAction;
  index: number;
}

/** Top-most hit; an outline below a translucent fill wins, an opaque fill hides what lies below. */
export function findActionAt(
  list: readonly DrawingAction[],
  grid: ActionGrid,
  point: Pt,
  tolerance = 0,
  fillCounts = true,
): FoundAction | null {
  let fillOnly: FoundAction | null = null;
  for (const { action } of grid.candidatesAt(point.x, point.y)) {
    const index = grid.indexOf(action);
    if (index < 0 || index >= list.length || list[index] !== action) continue;
    // Without fillCounts only outlines count, so a borderless fill is never found.
    if (!hitTestAction(action, point, tolerance, fillCounts)) continue;
    const found = { action, index };
    if (!fillCounts || !isFilled(action) || hitTestAction(action, point, tolerance, false))
      return found;
    if (fillOf(action) >= 1) return fillOnly ?? found;
    fillOnly ??= found;
  }
  return fillOnly;
}

// Coverage.

export interface Selector {
  bounds: Bounds;
  contains(p: Pt): boolean;
  kind: 'rect' | 'lasso';
}

export function rectSelector(rect: Bounds): Selector | null {
  const b = {
    x1: Math.min(rect.x1, rect.x2),
    y1: Math.min(rect.y1, rect.y2),
    x2: Math.max(rect.x1, rect.x2),
    y2: Math.max(rect.y1, rect.y2),
  };
  if (b.x2 - b.x1 < 1e-6 || b.y2 - b.y1 < 1e-6) return null;
  return { kind: 'rect', bounds: b, contains: (p) => inBounds(b, p) };
}

export function simplifyPolyline(points: readonly Pt[], tolerance: number): Pt[] {
  if (points.length <= 2) return points.slice();
  const keep = new Array<boolean>(points.length).fill(false);
  keep[0] = keep[points.length - 1] = true;
  const stack: [number, number][] = [[0, points.length - 1]];
  while (stack.length) {
    const [i, j] = stack.pop() as [number, number];
    let best = -1;
    let bestD = tolerance;
    for (let k = i + 1; k < j; k++) {
      const d = distToSegment(points[k] as Pt, points[i] as Pt, points[j] as Pt);
      if (d > bestD) {
        bestD = d;
        best = k;
      }
    }
    if (best >= 0) {
      keep[best] = true;
      stack.push([i, best], [best, j]);
    }
  }
  return points.filter((_, i) => keep[i]);
}

export function windingNumber(p: Pt, poly: readonly Pt[]): number {
  let wn = 0;
  for (let i = 0; i < poly.length; i++) {
    const a = poly[i] as Pt;
    const b = poly[(i + 1) % poly.length] as Pt;
    const side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y) {
      if (b.y > p.y && side > 0) wn++;
    } else if (b.y <= p.y && side < 0) wn--;
  }
  return wn;
}

export function lassoSelector(points: readonly Pt[]): Selector | null {
  if (points.length < 3) return null;
  let poly: readonly Pt[] = points;
  if (points.length > 48) {
    const simple = simplifyPolyline(points, 1.5);
    if (simple.length >= 3) poly = simple;
  }
  const bounds = pointBounds(poly);
  if (bounds.x2 - bounds.x1 < 1e-6 || bounds.y2 - bounds.y1 < 1e-6) return null;
  return {
    kind: 'lasso',
    bounds,
    contains: (p) => inBounds(bounds, p) && windingNumber(p, poly) !== 0,
  };
}

type Ignore = ((p: Pt) => boolean) | null;

function eraserMask(a: ReadonlyAction): Ignore {
  const erasers = a.attachedErasers;
  if (!erasers || erasers.length === 0) return null;
  return (p) =>
    erasers.some(
      (e) =>
        e.points.length > 0 &&
        (!e.bbox || inBounds(e.bbox, p)) &&
        distToPolyline(p, e.points) <= e.lineWidth / 2,
    );
}

const POLYLINE_THRESHOLD = 0.8;
const AREA_THRESHOLD = 0.6;

export function polylineCoverage(pts: readonly Pt[], sel: Selector, ignore: Ignore): boolean {
  const first = pts[0];
  if (!first) return false;
  let L = 0;
  for (let i = 1; i < pts.length; i++) {
    L += Math.hypot(
      (pts[i] as Pt).x - (pts[i - 1] as Pt).x,
      (pts[i] as Pt).y - (pts[i - 1] as Pt).y,
    );
  }
  if (pts.length === 1 || L < 1e-6) return sel.contains(first);
  const step = Math.max(L / 200, Math.min(6, L / 32));
  const need = POLYLINE_THRESHOLD * L - 1e-6;
  let inside = 0;
  let counted = 0;
  let walked = 0;
  for (let i = 1; i < pts.length; i++) {
    const a = pts[i - 1] as Pt;
    const b = pts[i] as Pt;
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    const parts = Math.max(1, Math.ceil(len / step));
    const w = len / parts;
    for (let k = 0; k < parts; k++) {
      const t = (k + 0.5) / parts;
      const p = { x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t };
      walked += w;
      if (ignore && ignore(p)) continue;
      counted += w;
      if (sel.contains(p)) inside += w;
    }
    if (!ignore) {
      if (inside >= need) return true;
      if (inside + (L - walked) < need) return false;
    }
  }
  if (counted <= 0) return false;
  return inside >= POLYLINE_THRESHOLD * counted - 1e-6;
}

function areaCoverage(samples: Pt[], sel: Selector, ignore: Ignore): boolean {
  let inside = 0;
  let counted = 0;
  for (const p of samples) {
    if (ignore && ignore(p)) continue;
    counted++;
    if (sel.contains(p)) inside++;
  }
  if (counted === 0) return false;
  return inside >= AREA_THRESHOLD * counted;
}

const gridCount = (size: number, minCells: number) =>
  size < 2 ? 1 : Math.min(24, Math.max(minCells, Math.ceil(size / 8)));

/** Coverage of a rectangle (x0..x1, y0..y1) rotated by `angle` about its centre. */
export function boxCoverage(
  box: { x0: number; y0: number; x1: number; y1: number },
  angle: number,
  sel: Selector,
  ignore: Ignore,
): boolean {
  const w = box.x1 - box.x0;
  const h = box.y1 - box.y0;
  const c = { x: (box.x0 + box.x1) / 2, y: (box.y0 + box.y1) / 2 };
  if (w < 1e-6 && h < 1e-6) return sel.contains(c);
  if (w < 1e-6 || h < 1e-6) {
    const diag = [
      rotateAbout({ x: box.x0, y: box.y0 }, c, angle),
      rotateAbout({ x: box.x1, y: box.y1 }, c, angle),
    ];
    return polylineCoverage(diag, sel, ignore);
  }
  const cols = gridCount(w, 6);
  const rows = gridCount(h, 6);
  const samples: Pt[] = [];
  for (let i = 0; i < cols; i++) {
    for (let j = 0; j < rows; j++) {
      const p = { x: box.x0 + ((i + 0.5) / cols) * w, y: box.y0 + ((j + 0.5) / rows) * h };
      samples.push(rotateAbout(p, c, angle));
    }
  }
  return areaCoverage(samples, sel, ignore);
}

export function ellipseCoverage(
  cx: number,
  cy: number,
  rx: number,
  ry: number,
  angle: number,
  sel: Selector,
  ignore: Ignore,
): boolean {
  const cols = rx < 1 ? 1 : Math.min(24, Math.max(8, Math.ceil((2 * rx) / 8)));
  const rows = ry < 1 ? 1 : Math.min(24, Math.max(8, Math.ceil((2 * ry) / 8)));
  const c = { x: cx, y: cy };
  const samples: Pt[] = [];
  for (let i = 0; i < cols; i++) {
    for (let j = 0; j < rows; j++) {
      const u = ((i + 0.5) / cols) * 2 - 1;
      const v = ((j + 0.5) / rows) * 2 - 1;
      if (u * u + v * v > 1) continue;
      samples.push(rotateAbout({ x: cx + u * rx, y: cy + v * ry }, c, angle));
    }
  }
  if (samples.length === 0) return sel.contains(c);
  return areaCoverage(samples, sel, ignore);
}

/** Ramanujan's perimeter of an ellipse. */
export function ellipsePerimeter(rx: number, ry: number): number {
  return Math.PI * (3 * (rx + ry) - Math.sqrt((3 * rx + ry) * (rx + 3 * ry)));
}

const COVERAGE_TOOLS = new Set([
  'pen',
  'highlighter',
  'line',
  'arrow',
  'rect',
  'ellipse',
  'text',
  'stamp',
]);

export function coveredBy(a: ReadonlyAction, sel: Selector): boolean {
  if (!COVERAGE_TOOLS.has(a.tool) || a.points.length === 0) return false;
  const b = actionBounds(a);
  if (!boundsOverlap(b, sel.bounds)) return false;
  const ignore = eraserMask(a);
  if (
    sel.kind === 'rect' &&
    !ignore &&
    b.x1 >= sel.bounds.x1 &&
    b.y1 >= sel.bounds.y1 &&
    b.x2 <= sel.bounds.x2 &&
    b.y2 <= sel.bounds.y2
  ) {
    return true;
  }
  switch (a.tool) {
    case 'pen':
    case 'highlighter':
    case 'line':
    case 'arrow': {
      const pts = a.points;
      if (isCurved(a)) {
        const p0 = pts[0] as Pt;
        const p1 = pts[1] as Pt;
        const p2 = pts[pts.length - 1] as Pt;
        const len = Math.hypot(p1.x - p0.x, p1.y - p0.y) + Math.hypot(p2.x - p1.x, p2.y - p1.y);
        const segs = Math.min(96, Math.max(16, Math.ceil(len / 6)));
        return polylineCoverage(curvePolyline(p0, p1, p2, segs), sel, ignore);
      }
      return polylineCoverage(pts, sel, ignore);
    }
    case 'rect': {
      const f = shapeFrame(a);
      const rot = actionRotation(a);
      const box = { x0: f.cx - f.hw, y0: f.cy - f.hh, x1: f.cx + f.hw, y1: f.cy + f.hh };
      if (isFilled(a)) return boxCoverage(box, rot, sel, ignore);
      const c = { x: f.cx, y: f.cy };
      const outline = [
        { x: box.x0, y: box.y0 },
        { x: box.x1, y: box.y0 },
        { x: box.x1, y: box.y1 },
        { x: box.x0, y: box.y1 },
        { x: box.x0, y: box.y0 },
      ].map((p) => rotateAbout(p, c, rot));
      return polylineCoverage(outline, sel, ignore);
    }
    case 'ellipse': {
      const f = shapeFrame(a);
      const rot = actionRotation(a);
      if (isFilled(a)) return ellipseCoverage(f.cx, f.cy, f.hw, f.hh, rot, sel, ignore);
      const P = ellipsePerimeter(f.hw, f.hh);
      const segs = Math.min(128, Math.min(256, Math.max(48, Math.ceil(P / 6))));
      const c = { x: f.cx, y: f.cy };
      const outline: Pt[] = [];
      for (let i = 0; i <= segs; i++) {
        const t = (i / segs) * Math.PI * 2;
        outline.push(
          rotateAbout({ x: f.cx + f.hw * Math.cos(t), y: f.cy + f.hh * Math.sin(t) }, c, rot),
        );
      }
      return polylineCoverage(outline, sel, ignore);
    }
    case 'text': {
      const tb = textBox(a);
      return boxCoverage(
        { x0: tb.x1, y0: tb.y1, x1: tb.x2, y1: tb.y2 },
        actionRotation(a),
        sel,
        ignore,
      );
    }
    case 'stamp': {
      const p = a.points[0] as Pt;
      const R = stampMetrics(a).R;
      return ellipseCoverage(p.x, p.y, R * actionStretchX(a), R, actionRotation(a), sel, ignore);
    }
    default:
      return false;
  }
}

export function findActionsInRect<T extends ReadonlyAction>(list: readonly T[], rect: Bounds): T[] {
  const sel = rectSelector(rect);
  return sel ? list.filter((a) => coveredBy(a, sel)) : [];
}

export function findActionsInLasso<T extends ReadonlyAction>(
  list: readonly T[],
  points: readonly Pt[],
): T[] {
  const sel = lassoSelector(points);
  return sel ? list.filter((a) => coveredBy(a, sel)) : [];
}
