// One laser stroke on a context: smoothed, each point sized by its age and its distance from
// the head, outlined as one closed ribbon with round caps, then filled and stroked.
import type { InkPoint } from '../model';
import type { Ctx2D } from '../seams';

export const TRAIL_LIFE_MS = 1200;
export const TAIL_SAMPLES = 180;

const STEP = Math.PI / 16;
const LIMIT = (75 * Math.PI) / 180;

interface V {
  x: number;
  y: number;
}

interface Smoothed extends V {
  t: number;
}

const add = (a: V, b: V): V => ({ x: a.x + b.x, y: a.y + b.y });
const sub = (a: V, b: V): V => ({ x: a.x - b.x, y: a.y - b.y });
const mul = (a: V, k: number): V => ({ x: a.x * k, y: a.y * k });
const len = (a: V): number => Math.hypot(a.x, a.y);
const unit = (a: V): V => {
  const l = len(a);
  return l > 0 ? { x: a.x / l, y: a.y / l } : { x: 0, y: 0 };
};
const rot = (a: V, t: number): V => ({
  x: a.x * Math.cos(t) - a.y * Math.sin(t),
  y: a.x * Math.sin(t) + a.y * Math.cos(t),
});
const dirOf = (a: V): number => Math.atan2(a.y, a.x);
const wrap = (t: number): number => {
  let r = t;
  while (r > Math.PI) r -= 2 * Math.PI;
  while (r < -Math.PI) r += 2 * Math.PI;
  return r;
};

/** 1 - (1 - x)^4: quick at first, gentle at the end. */
const ease = (x: number): number => 1 - (1 - x) ** 4;

/** Points at angles from `from`, stepping by pi / 16 (backwards for a negative sweep). */
function arc(c: V, r: number, from: number, sweep: number): V[] {
  const n = Math.round(Math.abs(sweep) / STEP);
  const s = Math.sign(sweep) * STEP;
  const out: V[] = [];
  for (let j = 0; j <= n; j++)
    out.push({ x: c.x + r * Math.cos(from + j * s), y: c.y + r * Math.sin(from + j * s) });
  return out;
}

/** The smoothed points: each moves 0.6 of the way from the previous one to its sample. */
export function smoothLaser(points: readonly InkPoint[]): Smoothed[] {
  const out: Smoothed[] = [];
  for (const p of points) {
    const prev = out[out.length - 1];
    const t = p.t ?? 0;
    if (!prev) out.push({ x: p.x, y: p.y, t });
    else out.push({ x: prev.x + (p.x - prev.x) * 0.6, y: prev.y + (p.y - prev.y) * 0.6, t });
  }
  return out;
}

/** Width factor of a point `k` samples from the head (the count minus its index). */
export function laserSizeFactor(age: number, k: number): number {
  const a = Math.max(0, 1 - age / TRAIL_LIFE_MS);
  const b = (TAIL_SAMPLES - Math.min(TAIL_SAMPLES, k)) / TAIL_SAMPLES;
  return ease(a) * (0.25 + 0.75 * ease(b));
}

/**
 * The closed outline of a laser stroke. `size(i, k)` is the width of point i, read with k
 * points to the head; `base` is the stroke's base size, `keepHead` keeps a dot at the head.
 */
export function laserOutline(
  input: readonly V[],
  size: (i: number, k: number) => number,
  base: number,
  keepHead: boolean,
): V[] {
  const pts: V[] = [];
  const idx: number[] = [];
  input.forEach((p, i) => {
    const last = pts[pts.length - 1];
    if (last && last.x === p.x && last.y === p.y) return;
    pts.push(p);
    idx.push(i);
  });
  const n = pts.length;
  const total = input.length;
  const sizeAt = (j: number) => size(idx[j] as number, total - (idx[j] as number));
  const head = (): V[] => (keepHead ? arc(pts[n - 1] as V, base, 0, 2 * Math.PI) : []);
  if (n === 0) return [];
  // A head held still keeps its dot, however old its last point is.
  if (n === 1) {
    const s = size(idx[0] as number, total);
    return s < 0.5 ? head() : arc(pts[0] as V, keepHead ? Math.max(s, base) : s, 0, 2 * Math.PI);
  }
  if (n === 2) {
    const a = pts[0] as V;
    const b = pts[1] as V;
    const sa = size(idx[0] as number, total);
    const sb = size(idx[1] as number, total);
    if (sa < 0.5 || sb < 0.5) return head();
    const c = dirOf(sub(b, a)) + Math.PI / 2;
    const out = [...arc(a, sa, c, Math.PI), ...arc(b, sb, c + Math.PI, Math.PI)];
    out.push(out[0] as V);
    return out;
  }

  const left: V[] = [];
  const right: V[] = [];
  let start = 0;
  let m = 0;
  for (let i = 1; i < n - 1; i++) {
    const d = pts[i - 1] as V;
    const f = pts[i] as V;
    const p = pts[i + 1] as V;
    const df = len(sub(f, d));
    m += (df - m) * 0.2;
    const g = sizeAt(i);
    if (g === 0) {
      start = i + 1;
      continue;
    }
    const u = unit(sub(d, f));
    const w = unit(sub(p, f));
    const L = rot(u, Math.PI / 2);
    const R = rot(u, -Math.PI / 2);
    const L2 = rot(w, Math.PI / 2);
    const R2 = rot(w, -Math.PI / 2);
    const lsum = add(L, R2);
    const rsum = add(R, L2);
    const lOff = len(lsum) === 0 ? add(f, mul(u, g)) : add(f, mul(unit(lsum), g));
    const rOff = len(rsum) === 0 ? add(f, mul(w, g)) : add(f, mul(unit(rsum), g));
    const q = wrap(dirOf(w) - dirOf(u));
    const limit = m > 35 ? LIMIT / 2 : LIMIT;
    if (Math.abs(q) < limit) {
      const e = Math.abs(wrap(Math.PI - q));
      if (e === 0) continue;
      const turn = (sign: number) => {
        const out: V[] = [];
        for (let j = 0; j <= 4; j++) out.push(add(f, mul(rot(L, (sign * e * j) / 4), sign * g)));
        return out;
      };
      if (q < 0) {
        const cap = turn(1);
        right.push(add(f, mul(R, g)), rOff);
        left.push(...cap);
        right.push(...[...cap].reverse(), rOff, add(f, mul(L2, g)));
      } else {
        const cap = turn(-1);
        left.push(add(f, mul(L, g)), lOff);
        right.push(...cap);
        left.push(...[...cap].reverse(), lOff, add(f, mul(R2, g)));
      }
    } else {
      left.push(lOff);
      right.push(rOff);
    }
  }

  const lastPt = pts[n - 1] as V;
  if (start >= n - 2) return head();
  const a = pts[start] as V;
  const dir = unit(sub(pts[start + 1] as V, a));
  const normal = rot(dir, -Math.PI / 2);
  const S = sizeAt(start);
  const startCap = S > 0.1 ? arc(a, S, dirOf(normal) - Math.PI, Math.PI) : [a];
  const endDir = unit(sub(lastPt, pts[n - 2] as V));
  const rightNormal = rot(endDir, Math.PI / 2);
  const endSize = keepHead ? base : sizeAt(n - 2);
  const endCap = arc(lastPt, endSize, dirOf(rightNormal), -3 * Math.PI);
  return [...startCap, ...left, ...endCap.reverse(), ...right.reverse(), startCap[0] as V];
}

/** Paints one laser stroke at time `now`; noFade paints every point at the base size. */
export function paintLaserStroke(
  ctx: Ctx2D,
  points: readonly InkPoint[],
  colour: string,
  lineWidth: number,
  now: number,
  keepHead: boolean,
  noFade: boolean,
): void {
  const base = Math.max(0.6, lineWidth / 2);
  const smoothed = smoothLaser(points);
  const size = (i: number, k: number) =>
    noFade ? base : base * laserSizeFactor(now - (smoothed[i] as Smoothed).t, k);
  const outline = laserOutline(smoothed, size, base, keepHead);
  if (outline.length < 2) return;
  ctx.save();
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = colour;
  ctx.strokeStyle = colour;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.setLineDash([]);
  ctx.lineWidth = Math.min(0.85, Math.max(0.4, base * 0.3));
  ctx.beginPath();
  const first = outline[0] as V;
  ctx.moveTo(first.x, first.y);
  for (let i = 1; i < outline.length - 1; i++) {
    const c = outline[i] as V;
    const next = outline[i + 1] as V;
    ctx.quadraticCurveTo(c.x, c.y, (c.x + next.x) / 2, (c.y + next.y) / 2);
  }
  const last = outline[outline.length - 1] as V;
  ctx.lineTo(last.x, last.y);
  ctx.closePath();
  ctx.fill();
  ctx.stroke();
  ctx.restore();
}

/** Page bounds of a laser stroke's paint, or null without points. */
export function laserBounds(points: readonly InkPoint[], lineWidth: number) {
  if (points.length === 0) return null;
  let x1 = Infinity;
  let y1 = Infinity;
  let x2 = -Infinity;
  let y2 = -Infinity;
  for (const p of points) {
    x1 = Math.min(x1, p.x);
    y1 = Math.min(y1, p.y);
    x2 = Math.max(x2, p.x);
    y2 = Math.max(y2, p.y);
  }
  const r = Math.max(0.6, lineWidth / 2) + 2;
  return { x1: x1 - r, y1: y1 - r, x2: x2 + r, y2: y2 + r };
}
