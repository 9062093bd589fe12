// Pen and highlighter ink as a chain of circles whose radii follow pressure, speed and a
// brush-like taper. The outline of that chain is built in outline.ts.
import { isPressureInk, normalizePressure, type InkPoint } from './model';

export interface InkStyle {
  pressureFloor: number;
  pressureRange: number;
  positionStreamline: number;
  pressureAlpha: number;
  pressureWarmupSamples: number;
  pruneAngleDeg: number;
  cornerAngleDeg: number;
  cornerCutRatio: number;
  cornerCutMaxPx: number;
}

export const INK_STYLE: Readonly<InkStyle> = {
  pressureFloor: 0.55,
  pressureRange: 0.9,
  positionStreamline: 0.65,
  pressureAlpha: 0.15,
  pressureWarmupSamples: 6,
  pruneAngleDeg: 3,
  cornerAngleDeg: 8,
  cornerCutRatio: 0.5,
  cornerCutMaxPx: 8,
};

/** Locked lines follow the raw positions exactly. */
export const LOCKED_INK_STYLE: Readonly<InkStyle> = { ...INK_STYLE, positionStreamline: 0 };

export interface TaperProfile {
  startLength: number;
  startTipScale: number;
  startExponent: number;
  startSkew: number;
  endLength: number;
  endTipScale: number;
  profileExponent: number;
  maxLengthRatio: number;
  speedLengthGain: number;
  speedTipGain: number;
  skew: number;
  skewTurn: number;
}

export const TAPER_PROFILE: Readonly<TaperProfile> = {
  startLength: 1,
  startTipScale: 0.28,
  startExponent: 0.8,
  startSkew: 0.6,
  endLength: 3.2,
  endTipScale: 0.24,
  profileExponent: 2.4,
  maxLengthRatio: 0.7,
  speedLengthGain: 0.9,
  speedTipGain: 0.4,
  skew: 0.5,
  skewTurn: 1,
};

export const FLAT_PROFILE: Readonly<TaperProfile> = {
  startLength: 0,
  startTipScale: 1,
  startExponent: 1,
  startSkew: 0,
  endLength: 0,
  endTipScale: 1,
  profileExponent: 1,
  maxLengthRatio: 0,
  speedLengthGain: 0,
  speedTipGain: 0,
  skew: 0,
  skewTurn: 1,
};

export interface SpeedProfile {
  typicalSpeed: number;
  gain: number;
  slowScale: number;
  fastScale: number;
}

export const SPEED_PROFILE: Readonly<SpeedProfile> = {
  typicalSpeed: 0.9,
  gain: 0.4,
  slowScale: 1.3,
  fastScale: 0.42,
};

const MAX_SPEED = 30;

export interface InkNode {
  x: number;
  y: number;
  r: number;
}

export interface StrokeMetrics {
  speed: number;
  turn: number;
  entrySpeed: number;
}

export interface InkProfiles {
  style: Readonly<InkStyle>;
  taper: Readonly<TaperProfile>;
  speed: Readonly<SpeedProfile> | null;
}

/**
 * Only an unlocked pen with taper on tapers and feels speed; everything else is a flat ribbon.
 * `taper` is the page's ink-taper setting, which the store passes down with every call.
 */
export function inkProfiles(tool: string, locked: boolean, taper = true): InkProfiles {
  const tapered = tool === 'pen' && taper && !locked;
  return {
    style: locked ? LOCKED_INK_STYLE : INK_STYLE,
    taper: tapered ? TAPER_PROFILE : FLAT_PROFILE,
    speed: tapered ? SPEED_PROFILE : null,
  };
}

/** Pressure and speed weight of sample i: heavy at first so early samples settle fast. */
export function warmupWeight(i: number, style: Readonly<InkStyle> = INK_STYLE): number {
  const n = style.pressureWarmupSamples;
  if (i <= 0) return 1;
  if (i < n) return 1 - (i / n) * (1 - style.pressureAlpha);
  return style.pressureAlpha;
}

export function nodeRadius(
  lineWidth: number,
  pressure: number,
  pressureInk: boolean,
  scale: number,
  style: Readonly<InkStyle> = INK_STYLE,
): number {
  const half = Math.max(0.5, lineWidth / 2);
  const factor = pressureInk ? style.pressureFloor + style.pressureRange * pressure : 1;
  return Math.max(0.1, half * factor * scale);
}

/** The widest radius a stroke of this width can reach, for bounds that never clip it. */
export function maxInkRadius(
  lineWidth: number,
  tool: string,
  pointerType: string | undefined,
  locked: boolean,
): number {
  const { style, speed } = inkProfiles(tool, locked, true);
  return nodeRadius(lineWidth, 1, isPressureInk(pointerType), speed ? speed.slowScale : 1, style);
}

interface Smoothed {
  x: number;
  y: number;
  p: number;
}

function speedTarget(v: number, sp: Readonly<SpeedProfile>): number {
  if (!(v > 0)) return sp.slowScale;
  const k = 1 - (sp.gain * (Math.min(v, MAX_SPEED) - sp.typicalSpeed)) / sp.typicalSpeed;
  return Math.min(sp.slowScale, Math.max(sp.fastScale, k));
}

/** Incremental smoothing and speed scale; one entry per raw sample. */
class SmoothingState {
  readonly smoothed: Smoothed[] = [];
  readonly scales: number[] = [];

  constructor(
    private readonly style: Readonly<InkStyle>,
    private readonly speed: Readonly<SpeedProfile> | null,
  ) {}

  push(raw: readonly InkPoint[], i: number): void {
    const q = raw[i] as InkPoint;
    const Q = normalizePressure(q.pressure);
    if (i === 0) {
      this.smoothed.push({ x: q.x, y: q.y, p: Q });
      this.scales.push(1);
      return;
    }
    const p = this.smoothed[i - 1] as Smoothed;
    const w = warmupWeight(i, this.style);
    const keep = 1 - this.style.positionStreamline;
    this.smoothed.push({
      x: p.x + (q.x - p.x) * keep,
      y: p.y + (q.y - p.y) * keep,
      p: p.p + (Q - p.p) * w,
    });
    let scale = 1;
    if (this.speed) {
      const prev = raw[i - 1] as InkPoint;
      const prevScale = this.scales[i - 1] as number;
      if (q.t !== undefined && prev.t !== undefined && q.t - prev.t > 0) {
        const v = Math.hypot(q.x - prev.x, q.y - prev.y) / (q.t - prev.t);
        scale = prevScale + (speedTarget(v, this.speed) - prevScale) * w;
      }
    }
    this.scales.push(scale);
  }
}

/** Rounds the corner at b (between a and c) into a short quadratic arc; all points keep b's pressure. */
export function roundCorner(
  a: { x: number; y: number },
  b: { x: number; y: number },
  c: { x: number; y: number },
  style: Readonly<InkStyle> = INK_STYLE,
): { x: number; y: number }[] {
  const abx = b.x - a.x;
  const aby = b.y - a.y;
  const bcx = c.x - b.x;
  const bcy = c.y - b.y;
  const lab = Math.hypot(abx, aby);
  const lbc = Math.hypot(bcx, bcy);
  if (lab < 1e-6 || lbc < 1e-6) return [{ x: b.x, y: b.y }];
  const cos = Math.min(1, Math.max(-1, (abx * bcx + aby * bcy) / (lab * lbc)));
  const f = (Math.acos(cos) * 180) / Math.PI;
  if (f < style.cornerAngleDeg) return [{ x: b.x, y: b.y }];
  const cut = Math.min(Math.min(lab, lbc) * style.cornerCutRatio, style.cornerCutMaxPx);
  if (cut <= 1e-6) return [{ x: b.x, y: b.y }];
  const m = { x: b.x - (abx / lab) * cut, y: b.y - (aby / lab) * cut };
  const n = { x: b.x + (bcx / lbc) * cut, y: b.y + (bcy / lbc) * cut };
  const g = Math.max(2, Math.ceil(f / style.cornerAngleDeg));
  const out = [m];
  for (let j = 1; j < g; j++) {
    const t = j / g;
    const u = 1 - t;
    out.push({
      x: u * u * m.x + 2 * u * t * b.x + t * t * n.x,
      y: u * u * m.y + 2 * u * t * b.y + t * t * n.y,
    });
  }
  out.push(n);
  return out;
}

/**
 * Builds the nodes incrementally: `sync` takes the whole point list and processes only new
 * samples, so the live layer pays per frame only for what was added.
 */
export class LiveNodeBuilder {
  private readonly state: SmoothingState;
  private readonly perSample: InkNode[][] = [];
  /** Arc length along the smoothed samples up to each sample. */
  private readonly arcTo: number[] = [];
  private arcLength = 0;
  private raw: readonly InkPoint[] = [];
  private readonly pressureInk: boolean;

  constructor(
    private readonly lineWidth: number,
    private readonly style: Readonly<InkStyle>,
    pointerType: string | undefined,
    speed: Readonly<SpeedProfile> | null,
  ) {
    this.state = new SmoothingState(style, speed);
    this.pressureInk = isPressureInk(pointerType);
  }

  get count(): number {
    return this.state.smoothed.length;
  }

  sync(points: readonly InkPoint[]): void {
    this.raw = points;
    const s = this.state.smoothed;
    for (let i = s.length; i < points.length; i++) {
      this.state.push(points, i);
      if (i > 0) {
        const a = s[i - 1] as Smoothed;
        const b = s[i] as Smoothed;
        this.arcLength += Math.hypot(b.x - a.x, b.y - a.y);
      }
      this.arcTo.push(this.arcLength);
      // The corner at i - 1 is known only once sample i exists.
      if (i === 1) this.perSample.push([this.node(0, s[0] as Smoothed)]);
      else if (i >= 2) {
        const k = i - 1;
        const b = s[k] as Smoothed;
        const rounded = roundCorner(s[k - 1] as Smoothed, b, s[i] as Smoothed, this.style);
        this.perSample.push(rounded.map((pt) => this.node(k, { x: pt.x, y: pt.y, p: b.p })));
      }
    }
  }

  private node(i: number, pt: Smoothed): InkNode {
    const scale = this.state.scales[i] as number;
    return {
      x: pt.x,
      y: pt.y,
      r: nodeRadius(this.lineWidth, pt.p, this.pressureInk, scale, this.style),
    };
  }

  /** Nodes of samples a..b; the last sample of the stroke contributes its raw position. */
  nodes(a: number, b: number): InkNode[] {
    const n = this.count;
    const out: InkNode[] = [];
    if (n === 0) return out;
    const last = Math.min(b, n - 1);
    for (let i = a; i <= last; i++) {
      if (i === n - 1) {
        const q = this.raw[i] as InkPoint;
        const scale = this.state.scales[i] as number;
        out.push({
          x: q.x,
          y: q.y,
          r: nodeRadius(
            this.lineWidth,
            normalizePressure(q.pressure),
            this.pressureInk,
            scale,
            this.style,
          ),
        });
      } else {
        for (const node of this.perSample[i] ?? []) out.push(node);
      }
    }
    return out;
  }

  totalLength(): number {
    const n = this.count;
    if (n === 0) return 0;
    const s = this.state.smoothed[n - 1] as Smoothed;
    const q = this.raw[n - 1] as InkPoint;
    return this.arcLength + Math.hypot(q.x - s.x, q.y - s.y);
  }

  /** The last sample at least `length` px before the end of the stroke, or -1. */
  lastSampleBefore(length: number): number {
    const limit = this.totalLength() - length;
    let lo = 0;
    let hi = this.arcTo.length - 1;
    if (hi < 0 || (this.arcTo[0] as number) > limit) return -1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if ((this.arcTo[mid] as number) <= limit) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
}

export function strokeNodes(
  points: readonly InkPoint[],
  lineWidth: number,
  style: Readonly<InkStyle>,
  pointerType: string | undefined,
  speedProfile: Readonly<SpeedProfile> | null,
): InkNode[] {
  const b = new LiveNodeBuilder(lineWidth, style, pointerType, speedProfile);
  b.sync(points);
  return b.nodes(0, points.length - 1);
}

export function polylineLength(nodes: readonly { x: number; y: number }[]): number {
  let L = 0;
  for (let i = 1; i < nodes.length; i++) {
    const a = nodes[i - 1] as InkNode;
    const b = nodes[i] as InkNode;
    L += Math.hypot(b.x - a.x, b.y - a.y);
  }
  return L;
}

const deg = (rad: number) => (rad * 180) / Math.PI;
const dirDeg = (a: InkNode, b: InkNode) => {
  const d = deg(Math.atan2(b.y - a.y, b.x - a.x));
  return d < 0 ? d + 360 : d;
};

/** Drops nodes on straight runs; wide nodes tolerate larger bends before they count. */
export function pruneNodes(
  nodes: readonly InkNode[],
  style: Readonly<InkStyle> = INK_STYLE,
): InkNode[] {
  const n = nodes.length;
  if (n <= 4) return nodes.slice();
  const kept = new Array<boolean>(n).fill(false);
  const turn = new Array<boolean>(n).fill(false);
  kept[0] = kept[1] = kept[n - 2] = kept[n - 1] = true;
  let recorded = dirDeg(nodes[0] as InkNode, nodes[1] as InkNode);
  for (let s = 2; s < n - 2; s++) {
    const c = nodes[s - 1] as InkNode;
    const node = nodes[s] as InkNode;
    if (c.x === node.x && c.y === node.y) continue;
    const dir = dirDeg(c, node);
    let u = Math.abs(dir - recorded);
    if (u > 180) u = 360 - u;
    const limit = node.r * 2 > 40 ? 20 : style.pruneAngleDeg;
    if (u > limit && u < 360 - limit) {
      if (!turn[s - 1] && s - 1 > 1) kept[s - 1] = true;
      kept[s] = true;
      turn[s] = true;
      recorded = dir;
    }
  }
  return nodes.filter((_, i) => kept[i]);
}

function meanSpacing(sum: number, count: number): number {
  return Math.min(1, Math.max(0, (sum / Math.max(1, count) - 1) / 4));
}

export function strokeMetrics(nodes: readonly InkNode[]): StrokeMetrics {
  const n = nodes.length;
  if (n < 3) return { speed: 0, turn: 0, entrySpeed: 0 };
  const seg: number[] = [];
  for (let i = 1; i < n; i++) {
    const a = nodes[i - 1] as InkNode;
    const b = nodes[i] as InkNode;
    seg.push(Math.hypot(b.x - a.x, b.y - a.y));
  }
  const lastK = Math.min(6, seg.length);
  const firstK = Math.min(6, seg.length);
  const lastSum = seg.slice(seg.length - lastK).reduce((s, v) => s + v, 0);
  const firstSum = seg.slice(0, firstK).reduce((s, v) => s + v, 0);
  let turn = 0;
  let prevDir: number | null = null;
  for (let i = Math.max(1, n - 8); i < n; i++) {
    const a = nodes[i - 1] as InkNode;
    const b = nodes[i] as InkNode;
    if (Math.hypot(b.x - a.x, b.y - a.y) === 0) continue;
    const dir = Math.atan2(b.y - a.y, b.x - a.x);
    if (prevDir !== null) {
      let d = dir - prevDir;
      while (d > Math.PI) d -= 2 * Math.PI;
      while (d < -Math.PI) d += 2 * Math.PI;
      turn += d;
    }
    prevDir = dir;
  }
  return {
    speed: meanSpacing(lastSum, lastK),
    entrySpeed: meanSpacing(firstSum, firstK),
    turn: Math.min(Math.PI, Math.max(-Math.PI, turn)),
  };
}

export interface TaperLengths {
  start: number;
  belly: number;
  thread: number;
}

function skewOf(profile: Readonly<TaperProfile>, turn: number): number {
  const o = Math.min(1, Math.abs(turn) / profile.skewTurn);
  return Math.min(0.9, Math.max(0, profile.skew) * (0.5 + 0.5 * o));
}

export function taperLengths(
  total: number,
  width: number,
  profile: Readonly<TaperProfile>,
  metrics: StrokeMetrics,
): TaperLengths {
  if (!(total > 0) || !(width > 0)) return { start: 0, belly: 0, thread: 0 };
  const s = skewOf(profile, metrics.turn);
  let start = profile.startLength * width * metrics.entrySpeed;
  const e = profile.endLength * width * (1 + profile.speedLengthGain * metrics.speed);
  let belly = e * (1 + s);
  let thread = e * (1 - s);
  const limit = total * profile.maxLengthRatio;
  if (start + belly > limit && start + belly > 1e-9) {
    const k = limit / (start + belly);
    start *= k;
    belly *= k;
    thread *= k;
  }
  return { start, belly, thread };
}

/** Adds nodes inside the taper zones so the radius change is smooth rather than stepped. */
export function resampleZones(
  nodes: readonly InkNode[],
  width: number,
  zones: readonly [number, number][],
): InkNode[] {
  const q = Math.min(1.6, Math.max(0.6, width * 0.22));
  const out: InkNode[] = [];
  let run = 0;
  for (let i = 0; i < nodes.length; i++) {
    const b = nodes[i] as InkNode;
    if (i > 0) {
      const a = nodes[i - 1] as InkNode;
      const len = Math.hypot(b.x - a.x, b.y - a.y);
      const L0 = run;
      const L1 = run + len;
      if (len > q) {
        const pos: number[] = [];
        for (const [z0, z1] of zones) {
          const o0 = Math.max(L0, z0);
          const o1 = Math.min(L1, z1);
          if (o0 > o1) continue;
          for (let p = o0; p <= o1 + 1e-12; p += q) pos.push(p);
          if (o1 < L1) pos.push(o1);
        }
        pos.sort((x, y) => x - y);
        let prev = -Infinity;
        for (const p of pos) {
          if (p - L0 <= 1e-9 || L1 - p <= 1e-9 || p <= prev) continue;
          prev = p;
          const t = (p - L0) / len;
          out.push({
            x: a.x + (b.x - a.x) * t,
            y: a.y + (b.y - a.y) * t,
            r: a.r + (b.r - a.r) * t,
          });
        }
      }
      run = L1;
    }
    out.push(b);
  }
  return out;
}

export interface TaperOptions {
  taperStart?: boolean;
  taperEnd?: boolean;
  metrics: StrokeMetrics;
}

function profileY(tip: number, exponent: number, dist: number, len: number): number {
  if (!(len > 0)) return 1;
  return tip + (1 - tip) * Math.min(1, dist / len) ** exponent;
}

export function applyTaper(
  nodes: readonly InkNode[],
  lineWidth: number,
  totalLength: number,
  profile: Readonly<TaperProfile>,
  options: TaperOptions,
): InkNode[] {
  const taperStart = options.taperStart !== false;
  const taperEnd = options.taperEnd !== false;
  const metrics = options.metrics;
  const lengths = taperLengths(totalLength, lineWidth, profile, metrics);
  const start = taperStart ? lengths.start : 0;
  const belly = taperEnd ? lengths.belly : 0;
  const thread = taperEnd ? lengths.thread : 0;
  if (start <= 1e-6 && belly <= 1e-6) return nodes.slice();
  // Zones are placed on the nodes at hand: a live tail tapers its own end.
  const local = polylineLength(nodes);
  const endZone = Math.max(belly, thread);
  const zones: [number, number][] = [];
  if (start > 1e-6) zones.push([0, start]);
  if (endZone > 1e-6) zones.push([local - endZone, local]);
  const res = resampleZones(nodes, lineWidth, zones);
  const resTotal = polylineLength(res);

  const s = skewOf(profile, metrics.turn);
  const sign = metrics.turn < 0 ? -1 : 1;
  const endTip = Math.min(
    1,
    Math.max(0.02, profile.endTipScale * (1 - profile.speedTipGain * metrics.speed)),
  );
  const startTip = Math.min(1, Math.max(0.02, profile.startTipScale));
  const startSkew = s * Math.min(1, profile.startSkew);

  const out: InkNode[] = [];
  let d = 0;
  for (let i = 0; i < res.length; i++) {
    const node = res[i] as InkNode;
    if (i > 0) {
      const p = res[i - 1] as InkNode;
      d += Math.hypot(node.x - p.x, node.y - p.y);
    }
    const e = resTotal - d;
    const inEnd = endZone > 1e-6 && e < endZone;
    const inStart = start > 1e-6 && d < start;
    if (!inEnd && !inStart) {
      out.push(node);
      continue;
    }
    const r = node.r;
    let rr = r;
    let offset = 0;
    if (inEnd) {
      rr =
        (r * profileY(endTip, profile.profileExponent, e, belly) +
          r * profileY(endTip, profile.profileExponent, e, thread)) /
        2;
      offset = (r - rr) * s * sign;
    }
    if (inStart) {
      const r0 = r * profileY(startTip, profile.startExponent, d, start);
      rr = Math.min(rr, r0);
      offset += (r - r0) * startSkew * -sign;
    }
    const prev = res[i - 1] ?? node;
    const next = res[i + 1] ?? node;
    const dx = next.x - prev.x;
    const dy = next.y - prev.y;
    const len = Math.hypot(dx, dy);
    let x = node.x;
    let y = node.y;
    if (len > 0 && offset !== 0) {
      x += (-dy / len) * offset;
      y += (dx / len) * offset;
    }
    out.push({ x, y, r: Math.max(0.18, rr) });
  }
  return out;
}

/** Tapered nodes of a whole stroke, without pruning (the form hit tests use). */
export function taperedStrokeNodes(
  points: readonly InkPoint[],
  lineWidth: number,
  pointerType: string | undefined,
  tool: string,
  locked: boolean,
  taper = true,
): InkNode[] {
  const prof = inkProfiles(tool, locked, taper);
  const nodes = strokeNodes(points, lineWidth, prof.style, pointerType, prof.speed);
  return applyTaper(nodes, lineWidth, polylineLength(nodes), prof.taper, {
    metrics: strokeMetrics(nodes),
  });
}

export interface LiveChunk {
  start: number;
  end: number;
  nextStart: number;
}

export const LIVE_CHUNK_TAIL = 32;
export const LIVE_CHUNK_MIN = 64;
export const LIVE_CHUNK_OVERLAP = 8;

/**
 * How much of the stroke's end the live tail keeps: the longest end taper this width can have
 * (fastest stroke, strongest skew) and a little more. A join inside the end taper would start
 * the tail narrower than the baked part before it.
 */
export function liveTailLength(lineWidth: number, profile: Readonly<TaperProfile>): number {
  const zone =
    profile.endLength *
    lineWidth *
    (1 + profile.speedLengthGain) *
    (1 + Math.min(0.9, Math.max(0, profile.skew)));
  return zone > 0 ? zone + 2 : 0;
}

/**
 * The next chunk to bake from n samples with the next chunk start s, or null; `lastEnd` is the
 * last sample a chunk may reach (the one `liveTailLength` before the end).
 */
export function nextLiveChunk(n: number, s: number, lastEnd = Infinity): LiveChunk | null {
  const end = Math.min(n - 1 - LIVE_CHUNK_TAIL, lastEnd);
  if (end - s < LIVE_CHUNK_MIN) return null;
  return { start: s, end, nextStart: Math.max(s + 1, end - LIVE_CHUNK_OVERLAP) };
}
