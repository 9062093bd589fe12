// What the object eraser's icon touches: the icon polygon placed at a point, distances
// between it and points, segments and polygons, and each kind of record's touch test.
import { fillOf, hasBorder } from '../../../shared/toolModel';
import {
  actionRotation,
  actionStretchX,
  boundsOverlap,
  centerOf,
  grow,
  isCurved,
  rotateAbout,
  stampMetrics,
  textBox,
  type Pt,
} from '../geometry';
import { ellipsePerimeter } from '../hitTest';
import {
  applyTaper,
  FLAT_PROFILE,
  inkProfiles,
  LOCKED_INK_STYLE,
  polylineLength,
  strokeMetrics,
  strokeNodes,
  type InkNode,
} from '../ink';
import { isPressureInk, type Bounds, type ReadonlyAction } from '../model';
import { lockedCurvePoints, quadPoint } from '../outline';

/** The outline of the eraser cursor's icon in its 24 x 24 box. */
export const ERASER_ICON: readonly Pt[] = [
  [12.834, 21],
  [8, 21],
  [7.738, 20.983],
  [7.48, 20.932],
  [7.231, 20.848],
  [6.996, 20.732],
  [6.777, 20.586],
  [6.58, 20.413],
  [2.586, 16.414],
  [2.268, 16],
  [2.069, 15.518],
  [2, 15],
  [2.069, 14.482],
  [2.268, 14],
  [2.586, 13.586],
  [12.586, 3.586],
  [13, 3.268],
  [13.483, 3.068],
  [14, 3],
  [14.518, 3.068],
  [15.001, 3.268],
  [15.415, 3.586],
  [21.414, 9.586],
  [21.732, 10],
  [21.931, 10.482],
  [22, 11],
  [21.931, 11.518],
  [21.732, 12],
  [21.414, 12.414],
].map(([x, y]) => ({ x: x as number, y: y as number }));

export interface Icon {
  poly: Pt[];
  /** How far beyond its outline the icon reaches. */
  expand: number;
  bounds: Bounds;
}

/** The icon's size for an eraser width: the eraser cursor's size. */
export const iconSize = (lineWidth: number): number =>
  Math.min(80, Math.max(16, Number.isFinite(lineWidth) ? lineWidth : 16));

export function placeIcon(x: number, y: number, size: number): Icon {
  const k = size / 24;
  const poly = ERASER_ICON.map((v) => ({ x: x + (v.x - 12) * k, y: y + (v.y - 12) * k }));
  const expand = k + 0.5;
  let x1 = Infinity;
  let y1 = Infinity;
  let x2 = -Infinity;
  let y2 = -Infinity;
  for (const p of poly) {
    x1 = Math.min(x1, p.x);
    y1 = Math.min(y1, p.y);
    x2 = Math.max(x2, p.x);
    y2 = Math.max(y2, p.y);
  }
  return { poly, expand, bounds: grow({ x1, y1, x2, y2 }, expand) };
}

// Distances.

const cross = (o: Pt, a: Pt, b: Pt) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);

function segDist(p: Pt, a: Pt, b: Pt): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2)) : 0;
  return Math.hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

/** Inside a convex polygon: on the same side of every edge. */
export function insideConvex(p: Pt, poly: readonly Pt[]): boolean {
  let sign = 0;
  for (let i = 0; i < poly.length; i++) {
    const c = cross(poly[i] as Pt, poly[(i + 1) % poly.length] as Pt, p);
    if (c === 0) continue;
    const s = Math.sign(c);
    if (sign === 0) sign = s;
    else if (s !== sign) return false;
  }
  return true;
}

export function pointPolygonDist(p: Pt, poly: readonly Pt[]): number {
  if (insideConvex(p, poly)) return 0;
  let best = Infinity;
  for (let i = 0; i < poly.length; i++)
    best = Math.min(best, segDist(p, poly[i] as Pt, poly[(i + 1) % poly.length] as Pt));
  return best;
}

function segmentsCross(a: Pt, b: Pt, c: Pt, d: Pt): boolean {
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  const on = (p: Pt, q: Pt, r: Pt) =>
    Math.min(p.x, q.x) <= r.x &&
    r.x <= Math.max(p.x, q.x) &&
    Math.min(p.y, q.y) <= r.y &&
    r.y <= Math.max(p.y, q.y);
  return (
    (d1 === 0 && on(c, d, a)) ||
    (d2 === 0 && on(c, d, b)) ||
    (d3 === 0 && on(a, b, c)) ||
    (d4 === 0 && on(a, b, d))
  );
}

export function segmentPolygonDist(a: Pt, b: Pt, poly: readonly Pt[]): number {
  for (let i = 0; i < poly.length; i++)
    if (segmentsCross(a, b, poly[i] as Pt, poly[(i + 1) % poly.length] as Pt)) return 0;
  let best = Math.min(pointPolygonDist(a, poly), pointPolygonDist(b, poly));
  for (const v of poly) best = Math.min(best, segDist(v, a, b));
  return best;
}

function separates(from: readonly Pt[], a: readonly Pt[], b: readonly Pt[]): boolean {
  for (let i = 0; i < from.length; i++) {
    const p = from[i] as Pt;
    const q = from[(i + 1) % from.length] as Pt;
    const nx = q.y - p.y;
    const ny = p.x - q.x;
    let aMin = Infinity;
    let aMax = -Infinity;
    let bMin = Infinity;
    let bMax = -Infinity;
    for (const v of a) {
      const d = v.x * nx + v.y * ny;
      aMin = Math.min(aMin, d);
      aMax = Math.max(aMax, d);
    }
    for (const v of b) {
      const d = v.x * nx + v.y * ny;
      bMin = Math.min(bMin, d);
      bMax = Math.max(bMax, d);
    }
    if (aMax < bMin || bMax < aMin) return true;
  }
  return false;
}

/** 0 unless an edge normal of either separates them; else the nearest vertex either way. */
export function polygonDist(a: readonly Pt[], b: readonly Pt[]): number {
  if (!separates(a, a, b) && !separates(b, a, b)) return 0;
  let best = Infinity;
  for (const v of a) best = Math.min(best, pointPolygonDist(v, b));
  for (const v of b) best = Math.min(best, pointPolygonDist(v, a));
  return best;
}

// Ink nodes of pen and highlighter records, cached per record while they are unchanged.

interface NodeEntry {
  key: unknown[];
  nodes: InkNode[];
}

/** Half the width ink reaches from its points: wider for pressure pens at full pressure. */
export function inkHalfWidth(a: ReadonlyAction): number {
  const w = Math.max(1, a.lineWidth);
  const solidPen = a.tool === 'pen' && !a.dashStyle;
  return solidPen && isPressureInk(a.pointerType) ? (w / 2) * 1.45 : w / 2;
}

export class NodeCache {
  private map = new WeakMap<ReadonlyAction, NodeEntry>();
  private taper = true;

  /** Tapered nodes of a solid pen or a highlighter with two points or more, else null. */
  nodes(a: ReadonlyAction, taper: boolean): InkNode[] | null {
    if (a.tool !== 'pen' && a.tool !== 'highlighter') return null;
    if (a.tool === 'pen' && a.dashStyle) return null;
    if (a.points.length < 2) return null;
    if (taper !== this.taper) {
      this.map = new WeakMap();
      this.taper = taper;
    }
    const pts = a.points;
    const mid = pts.length === 3 ? pts[1] : null;
    const key = [
      pts,
      pts.length,
      a.lineWidth,
      a.pointerType,
      a.tool,
      a.dashStyle,
      a.lockedLine,
      pts[0]?.x,
      pts[0]?.y,
      pts[pts.length - 1]?.x,
      pts[pts.length - 1]?.y,
      mid?.x,
      mid?.y,
    ];
    const hit = this.map.get(a);
    if (hit && hit.key.every((v, i) => v === key[i])) return hit.nodes;
    const locked = a.lockedLine === true;
    let nodes: InkNode[];
    if (locked && pts.length === 3 && isCurved(a)) {
      const samples = lockedCurvePoints(pts);
      const raw = strokeNodes(samples, a.lineWidth, LOCKED_INK_STYLE, a.pointerType, null);
      nodes = applyTaper(raw, a.lineWidth, polylineLength(raw), FLAT_PROFILE, {
        metrics: strokeMetrics(raw),
      });
    } else {
      const prof = inkProfiles(a.tool, locked, taper);
      const raw = strokeNodes(pts, a.lineWidth, prof.style, a.pointerType, prof.speed);
      nodes = applyTaper(raw, a.lineWidth, polylineLength(raw), prof.taper, {
        metrics: strokeMetrics(raw),
      });
    }
    this.map.set(a, { key, nodes });
    return nodes;
  }
}

/** The tangent quadrilateral joining two ink nodes, or null when one circle holds the other. */
function tangentQuad(a: InkNode, b: InkNode): Pt[] | null {
  const D = Math.hypot(b.x - a.x, b.y - a.y);
  if (D < 1e-6 || Math.abs(a.r - b.r) >= D) return null;
  const A = Math.atan2(b.y - a.y, b.x - a.x);
  const B = Math.acos(Math.min(1, Math.max(-1, (a.r - b.r) / D)));
  const at = (n: InkNode, t: number) => ({
    x: n.x + n.r * Math.cos(t),
    y: n.y + n.r * Math.sin(t),
  });
  return [at(a, A + B), at(b, A + B), at(b, A - B), at(a, A - B)];
}

function polyBounds(pts: readonly Pt[]): Bounds {
  let x1 = Infinity;
  let y1 = Infinity;
  let x2 = -Infinity;
  let y2 = -Infinity;
  for (const p of pts) {
    x1 = Math.min(x1, p.x);
    y1 = Math.min(y1, p.y);
    x2 = Math.max(x2, p.x);
    y2 = Math.max(y2, p.y);
  }
  return { x1, y1, x2, y2 };
}

const curveSegs = (p0: Pt, p1: Pt, p2: Pt) =>
  Math.min(
    96,
    Math.max(
      16,
      Math.ceil((Math.hypot(p1.x - p0.x, p1.y - p0.y) + Math.hypot(p2.x - p1.x, p2.y - p1.y)) / 6),
    ),
  );

const outlineSegs = (rx: number, ry: number) =>
  Math.min(256, Math.max(48, Math.ceil(ellipsePerimeter(rx, ry) / 6)));

function ellipseOutlineNear(
  c: Pt,
  rx: number,
  ry: number,
  poly: readonly Pt[],
  r: number,
): boolean {
  const n = outlineSegs(rx, ry);
  let prev = { x: c.x + rx, y: c.y };
  for (let i = 1; i <= n; i++) {
    const t = (i / n) * Math.PI * 2;
    const q = { x: c.x + rx * Math.cos(t), y: c.y + ry * Math.sin(t) };
    if (segmentPolygonDist(prev, q, poly) <= r) return true;
    prev = q;
  }
  return false;
}

const inEllipse = (p: Pt, c: Pt, rx: number, ry: number) =>
  ((p.x - c.x) / rx) ** 2 + ((p.y - c.y) / ry) ** 2 <= 1;

const intoFrame = (icon: Icon, c: Pt, angle: number): Pt[] =>
  angle === 0 ? icon.poly : icon.poly.map((p) => rotateAbout(p, c, -angle));

/** Whether the icon touches a record; `interior` lets a fill count. */
export function touches(
  a: ReadonlyAction,
  icon: Icon,
  interior: boolean,
  nodeCache: NodeCache,
  taper: boolean,
): boolean {
  if (a.points.length === 0 || a.tool === 'laser' || a.tool === 'eraser') return false;
  const half = inkHalfWidth(a);
  if (a.bbox && !boundsOverlap(grow(a.bbox, half), icon.bounds)) return false;
  const r = icon.expand + half;
  const pts = a.points as readonly Pt[];
  switch (a.tool) {
    case 'text': {
      const b = textBox(a);
      const c = centerOf(b);
      const box = [
        { x: b.x1, y: b.y1 },
        { x: b.x2, y: b.y1 },
        { x: b.x2, y: b.y2 },
        { x: b.x1, y: b.y2 },
      ];
      return polygonDist(intoFrame(icon, c, actionRotation(a)), box) <= icon.expand;
    }
    case 'stamp': {
      const c = pts[0] as Pt;
      const R = stampMetrics(a).R;
      const rx = R * actionStretchX(a);
      const poly = intoFrame(icon, c, actionRotation(a));
      if (rx < 1e-6 || R < 1e-6) return pointPolygonDist(c, poly) <= icon.expand;
      if (poly.some((v) => inEllipse(v, c, rx, R))) return true;
      return ellipseOutlineNear(c, rx, R, poly, icon.expand);
    }
    case 'pen':
    case 'highlighter': {
      const nodes = nodeCache.nodes(a, taper);
      if (nodes) {
        for (let i = 0; i < nodes.length; i++) {
          const n = nodes[i] as InkNode;
          const next = nodes[i + 1];
          const reach = Math.max(n.r, next?.r ?? 0) + icon.expand;
          const pre = grow(polyBounds(next ? [n, next] : [n]), reach);
          if (!boundsOverlap(pre, icon.bounds)) continue;
          if (pointPolygonDist(n, icon.poly) <= n.r + icon.expand) return true;
          const quad = next ? tangentQuad(n, next) : null;
          if (quad && polygonDist(quad, icon.poly) <= icon.expand) return true;
        }
        return false;
      }
      return lineTouches(a, pts, icon, r, half);
    }
    case 'line':
    case 'arrow':
      return lineTouches(a, pts, icon, r, half);
    case 'rect': {
      if (pts.length < 2) return false;
      const p0 = pts[0] as Pt;
      const p1 = pts[1] as Pt;
      const c = { x: (p0.x + p1.x) / 2, y: (p0.y + p1.y) / 2 };
      const poly = intoFrame(icon, c, actionRotation(a));
      const x0 = Math.min(p0.x, p1.x);
      const x1 = Math.max(p0.x, p1.x);
      const y0 = Math.min(p0.y, p1.y);
      const y1 = Math.max(p0.y, p1.y);
      const box = [
        { x: x0, y: y0 },
        { x: x1, y: y0 },
        { x: x1, y: y1 },
        { x: x0, y: y1 },
      ];
      if (interior && fillOf(a) > 0) return polygonDist(poly, box) <= r;
      return box.some((p, i) => segmentPolygonDist(p, box[(i + 1) % 4] as Pt, poly) <= r);
    }
    case 'ellipse': {
      if (pts.length < 2) return false;
      const p0 = pts[0] as Pt;
      const p1 = pts[1] as Pt;
      const c = { x: (p0.x + p1.x) / 2, y: (p0.y + p1.y) / 2 };
      const rx = Math.abs(p1.x - p0.x) / 2;
      const ry = Math.abs(p1.y - p0.y) / 2;
      const poly = intoFrame(icon, c, actionRotation(a));
      if (rx < 1 || ry < 1) return pointPolygonDist(c, poly) <= r;
      if (interior && fillOf(a) > 0) {
        if (insideConvex(c, poly) || poly.some((v) => inEllipse(v, c, rx, ry))) return true;
      }
      return ellipseOutlineNear(c, rx, ry, poly, r);
    }
    default:
      return false;
  }
}

function lineTouches(
  a: ReadonlyAction,
  pts: readonly Pt[],
  icon: Icon,
  r: number,
  half: number,
): boolean {
  if (isCurved(a)) {
    const p0 = pts[0] as Pt;
    const p1 = pts[1] as Pt;
    const p2 = pts[pts.length - 1] as Pt;
    const n = curveSegs(p0, p1, p2);
    let prev = p0;
    for (let i = 1; i <= n; i++) {
      const q = quadPoint(p0, p1, p2, i / n);
      if (segmentPolygonDist(prev, q, icon.poly) <= r) return true;
      prev = q;
    }
    return false;
  }
  if (pts.length === 1) return pointPolygonDist(pts[0] as Pt, icon.poly) <= r;
  for (let i = 1; i < pts.length; i++) {
    const s0 = pts[i - 1] as Pt;
    const s1 = pts[i] as Pt;
    if (!boundsOverlap(grow(polyBounds([s0, s1]), half), icon.bounds)) continue;
    if (segmentPolygonDist(s0, s1, icon.poly) <= r) return true;
  }
  return false;
}

export type HitKind = 'ink' | 'interior' | 'none';

/** Ink when the outline is touched, interior when only the fill is. */
export function hitKind(
  a: ReadonlyAction,
  icon: Icon,
  nodeCache: NodeCache,
  taper: boolean,
): HitKind {
  if (hasBorder(a)) {
    if (touches(a, icon, false, nodeCache, taper)) return 'ink';
    if (fillOf(a) > 0 && touches(a, icon, true, nodeCache, taper)) return 'interior';
    return 'none';
  }
  return touches(a, icon, true, nodeCache, taper) ? 'interior' : 'none';
}
