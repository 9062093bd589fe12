// The filled outline of a chain of ink nodes: one ribbon polygon of tangent quads plus a
// circle per node, every piece wound the same way so a nonzero fill is their union.
import {
  applyTaper,
  inkProfiles,
  polylineLength,
  pruneNodes,
  strokeMetrics,
  strokeNodes,
  type InkNode,
  LOCKED_INK_STYLE,
  FLAT_PROFILE,
} from './ink';
import type { InkPoint, StrokeAction } from './model';

/** Flat x, y pairs of the ribbon polygon, and the node circles. */
export interface InkPath {
  polygon: number[];
  circles: InkNode[];
}

export const KAPPA = 0.5522847498307936;

export function signedArea(flat: readonly number[]): number {
  let sum = 0;
  const n = flat.length / 2;
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    sum += (flat[2 * i] as number) * (flat[2 * j + 1] as number);
    sum -= (flat[2 * j] as number) * (flat[2 * i + 1] as number);
  }
  return sum / 2;
}

function reversePairs(flat: number[]): number[] {
  const out: number[] = [];
  for (let i = flat.length - 2; i >= 0; i -= 2) out.push(flat[i] as number, flat[i + 1] as number);
  return out;
}

export function unionPath(nodes: readonly InkNode[]): InkPath {
  const left: number[] = [];
  const right: number[][] = [];
  for (let i = 1; i < nodes.length; i++) {
    const a = nodes[i - 1] as InkNode;
    const b = nodes[i] as InkNode;
    const D = Math.hypot(b.x - a.x, b.y - a.y);
    if (D < 1e-6 || Math.abs(a.r - b.r) >= D) continue;
    const A = Math.atan2(b.y - a.y, b.x - a.x);
    const B = Math.acos(Math.min(1, Math.max(-1, (a.r - b.r) / D)));
    const cp = Math.cos(A + B);
    const sp = Math.sin(A + B);
    const cm = Math.cos(A - B);
    const sm = Math.sin(A - B);
    let quad = [
      a.x + a.r * cp,
      a.y + a.r * sp,
      b.x + b.r * cp,
      b.y + b.r * sp,
      b.x + b.r * cm,
      b.y + b.r * sm,
      a.x + a.r * cm,
      a.y + a.r * sm,
    ];
    if (signedArea(quad) < 0) quad = reversePairs(quad);
    left.push(...quad.slice(0, 4));
    right.push(quad.slice(4, 8));
  }
  let polygon = left;
  for (let i = right.length - 1; i >= 0; i--) polygon.push(...(right[i] as number[]));
  if (polygon.length >= 6 && signedArea(polygon) < 0) polygon = reversePairs(polygon);
  if (polygon.length < 6) polygon = [];
  return { polygon, circles: nodes.slice() };
}

/** Anything a path can be traced onto: a context or a Path2D. */
export interface PathSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  closePath(): void;
}

/** Clockwise on screen (y down), which is positive signed area like the ribbon. */
export function traceCircle(sink: PathSink, x: number, y: number, r: number): void {
  const k = KAPPA * r;
  sink.moveTo(x + r, y);
  sink.bezierCurveTo(x + r, y + k, x + k, y + r, x, y + r);
  sink.bezierCurveTo(x - k, y + r, x - r, y + k, x - r, y);
  sink.bezierCurveTo(x - r, y - k, x - k, y - r, x, y - r);
  sink.bezierCurveTo(x + k, y - r, x + r, y - k, x + r, y);
  sink.closePath();
}

export function traceInkPath(sink: PathSink, path: InkPath): void {
  const p = path.polygon;
  if (p.length >= 6) {
    sink.moveTo(p[0] as number, p[1] as number);
    for (let i = 2; i < p.length; i += 2) sink.lineTo(p[i] as number, p[i + 1] as number);
    sink.closePath();
  }
  for (const c of path.circles) traceCircle(sink, c.x, c.y, c.r);
}

export function buildStrokeOutline(
  points: readonly InkPoint[],
  lineWidth: number,
  pointerType: string | undefined,
  tool: string,
  locked: boolean,
  taper = true,
): InkPath {
  const prof = inkProfiles(tool, locked, taper);
  const nodes = strokeNodes(points, lineWidth, prof.style, pointerType, prof.speed);
  const tapered = applyTaper(
    pruneNodes(nodes, prof.style),
    lineWidth,
    polylineLength(nodes),
    prof.taper,
    {
      metrics: strokeMetrics(nodes),
    },
  );
  return unionPath(tapered);
}

export function quadPoint(
  p0: { x: number; y: number },
  p1: { x: number; y: number },
  p2: { x: number; y: number },
  t: number,
): { x: number; y: number } {
  const u = 1 - t;
  return {
    x: u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
    y: u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y,
  };
}

/** Segments a bent line is sampled in for its outline and for arrows. */
export function curveSegments(
  p0: { x: number; y: number },
  p1: { x: number; y: number },
  p2: { x: number; y: number },
): number {
  const len = Math.hypot(p1.x - p0.x, p1.y - p0.y) + Math.hypot(p2.x - p1.x, p2.y - p1.y);
  return Math.max(16, Math.min(64, Math.ceil(len / 4)));
}

/** Evenly spaced samples of a bent locked line, all carrying the first point's pressure. */
export function lockedCurvePoints(points: readonly InkPoint[]): InkPoint[] {
  const [p0, p1, p2] = points as [InkPoint, InkPoint, InkPoint];
  const n = curveSegments(p0, p1, p2);
  const out: InkPoint[] = [];
  for (let i = 0; i <= n; i++) {
    const q: InkPoint = quadPoint(p0, p1, p2, i / n);
    if (p0.pressure !== undefined) q.pressure = p0.pressure;
    out.push(q);
  }
  return out;
}

export function buildLockedLineOutline(
  action: Pick<StrokeAction, 'points' | 'lineWidth' | 'pointerType'>,
): InkPath {
  const samples = lockedCurvePoints(action.points);
  const nodes = strokeNodes(samples, action.lineWidth, LOCKED_INK_STYLE, action.pointerType, null);
  const tapered = applyTaper(nodes, action.lineWidth, polylineLength(nodes), FLAT_PROFILE, {
    metrics: strokeMetrics(nodes),
  });
  return unionPath(tapered);
}
