// Hold to straighten: a roughly straight pen or highlighter stroke held still for half a
// second becomes an exact line that then follows the pointer.
import type { InkPoint } from './model';
import type { Timers } from './seams';

export const HOLD_MS = 500;
export const ANCHOR_MOVE_SQ = 100;
export const MIN_CHORD = 12;
const DEVIATION_RATIO = 0.11;
const BAND_RATIO = 0.05;
const MIN_BAND = 3;
const REENTRY = 0.6;
const BINS = 32;
const TRAILING_HOLD_RADIUS = 10;

/** Whether a stroke is straight enough: small deviation and at most one sideways excursion. */
export function isStraightEnough(points: readonly InkPoint[]): boolean {
  if (points.length < 2) return false;
  const p0 = points[0] as InkPoint;
  const pn = points[points.length - 1] as InkPoint;
  const dx = pn.x - p0.x;
  const dy = pn.y - p0.y;
  const c = Math.hypot(dx, dy);
  if (c < MIN_CHORD) return false;
  const perp = (p: InkPoint) => Math.abs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / c;
  const limit = Math.max(MIN_BAND, DEVIATION_RATIO * c);
  for (let i = 1; i < points.length - 1; i++) if (perp(points[i] as InkPoint) > limit) return false;
  if (points.length < 4) return true;
  const sums = Array.from({ length: BINS }, () => ({ x: 0, y: 0, n: 0 }));
  for (let i = 1; i < points.length - 1; i++) {
    const p = points[i] as InkPoint;
    const t = ((p.x - p0.x) * dx + (p.y - p0.y) * dy) / (c * c);
    const bin = sums[Math.min(BINS - 1, Math.max(0, Math.floor(t * BINS)))] as {
      x: number;
      y: number;
      n: number;
    };
    bin.x += p.x;
    bin.y += p.y;
    bin.n++;
  }
  const band = Math.max(MIN_BAND, BAND_RATIO * c);
  let outside = false;
  let excursions = 0;
  for (const bin of sums) {
    if (bin.n === 0) continue;
    const d = perp({ x: bin.x / bin.n, y: bin.y / bin.n });
    if (!outside && d > band) {
      excursions++;
      outside = true;
    } else if (outside && d < REENTRY * band) outside = false;
  }
  return excursions <= 1;
}

/** Length-weighted mean pressure, ignoring the trailing samples where the pointer was held. */
export function linePressure(points: readonly InkPoint[]): number | undefined {
  const last = points[points.length - 1];
  if (!last) return undefined;
  let end = points.length - 1;
  while (end > 0) {
    const prev = points[end - 1] as InkPoint;
    if (Math.hypot(prev.x - last.x, prev.y - last.y) > TRAILING_HOLD_RADIUS) break;
    end--;
  }
  const kept = points.slice(0, end + 1);
  let weight = 0;
  let sum = 0;
  for (let i = 1; i < kept.length; i++) {
    const a = kept[i - 1] as InkPoint;
    const b = kept[i] as InkPoint;
    if (b.pressure === undefined) continue;
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    weight += len;
    sum += len * b.pressure;
  }
  if (weight > 0) return sum / weight;
  return last.pressure ?? points[0]?.pressure;
}

/** The two points of the straightened line. */
export function straightLine(points: readonly InkPoint[]): InkPoint[] {
  const p0 = points[0] as InkPoint;
  const pn = points[points.length - 1] as InkPoint;
  const pressure = linePressure(points);
  const make = (p: InkPoint): InkPoint =>
    pressure === undefined ? { x: p.x, y: p.y } : { x: p.x, y: p.y, pressure };
  return [make(p0), make(pn)];
}

/** The hold timer of one stroke: re-armed whenever the pointer moves 10 px from the anchor. */
export class HoldToStraighten {
  private anchor: { x: number; y: number } | null = null;
  private timer: unknown = null;
  locked = false;

  constructor(
    private readonly timers: Timers,
    private readonly onHold: () => void,
  ) {}

  start(first: { x: number; y: number }): void {
    this.reset();
    this.anchor = { x: first.x, y: first.y };
    this.arm();
  }

  sample(p: { x: number; y: number }): void {
    if (this.locked || !this.anchor) return;
    const dx = p.x - this.anchor.x;
    const dy = p.y - this.anchor.y;
    if (dx * dx + dy * dy >= ANCHOR_MOVE_SQ) {
      this.anchor = { x: p.x, y: p.y };
      this.arm();
    }
  }

  private arm(): void {
    this.cancelTimer();
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.onHold();
    }, HOLD_MS);
  }

  cancelTimer(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  reset(): void {
    this.cancelTimer();
    this.anchor = null;
    this.locked = false;
  }
}
