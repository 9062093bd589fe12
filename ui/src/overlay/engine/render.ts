// Painting records onto any 2D context whose transform maps page px to bitmap px.
// Rendering reads records and never changes them.
import {
  contrastColor,
  dashPattern,
  effectiveOutline,
  fillOf,
  hasBorder,
  isDashCapable,
} from '../../shared/toolModel';
import {
  actionRotation,
  actionStretchX,
  arrowHeadHalfWidth,
  centerOf,
  fontSizeOf,
  isCurved,
  stampMetrics,
  textBox,
  textLineHeight,
  textLines,
  type Pt,
} from './geometry';
import { nodeRadius } from './ink';
import {
  isPressureInk,
  normalizePressure,
  type Bounds,
  type DrawingAction,
  type ShapeAction,
  type StampAction,
  type TextAction,
} from './model';
import {
  buildLockedLineOutline,
  buildStrokeOutline,
  curveSegments,
  quadPoint,
  traceInkPath,
  type InkPath,
} from './outline';
import { measureWithContext, type Bitmap, type Ctx2D } from './seams';

export const TEXT_FONT_FAMILY = '"Microsoft YaHei", "PingFang SC", system-ui, sans-serif';
export const STAMP_FONT_FAMILY = 'Arial, Helvetica, sans-serif';

export const textFont = (size: number): string => `${size}px ${TEXT_FONT_FAMILY}`;

/** What painting needs beyond the context: caches and a scratch bitmap. */
export interface RenderEnv {
  outlines: OutlineCache;
  /** The ink-taper setting the outlines are built with. */
  taper: boolean;
  /** Bitmap px per page px of the target. */
  scale: number;
  /** A shared scratch bitmap of at least this size, or null when none can be made. */
  scratch(width: number, height: number): Bitmap | null;
  /** Paints a shape's mosaic sample into its rectangle; false when the sample cannot be shown. */
  paintMosaic?: (ctx: Ctx2D, action: ShapeAction, rect: Bounds, alpha: number) => boolean;
}

type Path2DFactory = () => PathLike | null;

interface PathLike {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(a: number, b: number, c: number, d: number, e: number, f: number): void;
  quadraticCurveTo(a: number, b: number, c: number, d: number): void;
  closePath(): void;
}

interface CachedOutline {
  ink: InkPath | null;
  path: PathLike | null;
  taper: boolean;
}

function defaultPath2D(): PathLike | null {
  const Ctor = (globalThis as { Path2D?: new () => PathLike }).Path2D;
  return Ctor ? new Ctor() : null;
}

/**
 * Built outlines of committed pen and highlighter records and eraser polylines. Keyed weakly
 * by record; the store drops an entry whenever a record's look changes.
 */
export class OutlineCache {
  private map = new WeakMap<DrawingAction, CachedOutline>();

  constructor(private readonly makePath: Path2DFactory = defaultPath2D) {}

  drop(action: DrawingAction): void {
    this.map.delete(action);
  }

  clear(): void {
    this.map = new WeakMap();
  }

  has(action: DrawingAction): boolean {
    return this.map.has(action);
  }

  private entry(action: DrawingAction, taper: boolean, build: () => CachedOutline): CachedOutline {
    // Only committed records (those with bounds) are stable enough to cache.
    if (!action.bbox) return build();
    const hit = this.map.get(action);
    if (hit && hit.taper === taper) return hit;
    const made = build();
    this.map.set(action, made);
    return made;
  }

  ink(action: DrawingAction, taper: boolean): CachedOutline {
    return this.entry(action, taper, () => {
      const ink =
        action.points.length === 3 && action.tool !== 'eraser' && isCurved(action)
          ? buildLockedLineOutline(action)
          : buildStrokeOutline(
              action.points,
              action.lineWidth,
              action.pointerType,
              action.tool,
              'lockedLine' in action && action.lockedLine === true,
              taper,
            );
      const path = this.makePath();
      if (path) traceInkPath(path, ink);
      return { ink, path, taper };
    });
  }

  polyline(action: DrawingAction, taper: boolean): CachedOutline {
    return this.entry(action, taper, () => {
      const path = this.makePath();
      if (path) traceMidpointPath(path, action.points);
      return { ink: null, path, taper };
    });
  }
}

function fillPath(ctx: Ctx2D, path: PathLike): void {
  (ctx.fill as unknown as (p: PathLike) => void).call(ctx, path);
}

function strokePath(ctx: Ctx2D, path: PathLike): void {
  (ctx.stroke as unknown as (p: PathLike) => void).call(ctx, path);
}

export function drawBitmap(ctx: Ctx2D, image: unknown, ...args: number[]): void {
  ctx.drawImage(image as never, ...args);
}

/** Through each point to the middle of the next segment, then straight to the end. */
export function traceMidpointPath(sink: PathLike | Ctx2D, pts: readonly Pt[]): void {
  const p0 = pts[0];
  if (!p0) return;
  sink.moveTo(p0.x, p0.y);
  if (pts.length === 1) {
    sink.lineTo(p0.x, p0.y);
    return;
  }
  for (let i = 1; i < pts.length - 1; i++) {
    const p = pts[i] as Pt;
    const n = pts[i + 1] as Pt;
    sink.quadraticCurveTo(p.x, p.y, (p.x + n.x) / 2, (p.y + n.y) / 2);
  }
  const last = pts[pts.length - 1] as Pt;
  sink.lineTo(last.x, last.y);
}

function traceLine(ctx: Ctx2D, a: DrawingAction): void {
  const pts = a.points;
  const p0 = pts[0] as Pt;
  ctx.beginPath();
  ctx.moveTo(p0.x, p0.y);
  if (isCurved(a)) {
    const c = pts[1] as Pt;
    const e = pts[pts.length - 1] as Pt;
    ctx.quadraticCurveTo(c.x, c.y, e.x, e.y);
  } else {
    const e = pts[1] as Pt;
    ctx.lineTo(e.x, e.y);
  }
}

/** Radius of a one-point record: ink nodes for solid ink, half the width otherwise. */
export function dotRadius(a: DrawingAction): number {
  const solidInk = a.tool === 'highlighter' || (a.tool === 'pen' && !a.dashStyle);
  if (!solidInk) return a.lineWidth / 2;
  const p = a.points[0];
  return nodeRadius(a.lineWidth, normalizePressure(p?.pressure), isPressureInk(a.pointerType), 1);
}

export function renderAction(ctx: Ctx2D, action: DrawingAction, env: RenderEnv): void {
  const erasers = action.attachedErasers;
  const b = action.bbox;
  if (!erasers || erasers.length === 0 || !b) {
    paintRecord(ctx, action, env);
    return;
  }
  const s = env.scale;
  const w = Math.ceil((b.x2 - b.x1) * s);
  const h = Math.ceil((b.y2 - b.y1) * s);
  const scratch = w > 0 && h > 0 ? env.scratch(w, h) : null;
  if (!scratch) {
    paintRecord(ctx, action, env);
    return;
  }
  const sc = scratch.ctx;
  sc.setTransform(1, 0, 0, 1, 0, 0);
  sc.globalCompositeOperation = 'source-over';
  sc.globalAlpha = 1;
  sc.clearRect(0, 0, w, h);
  sc.setTransform(s, 0, 0, s, -b.x1 * s, -b.y1 * s);
  paintRecord(sc, action, env);
  for (const e of erasers) paintRecord(sc, e, env);
  sc.setTransform(1, 0, 0, 1, 0, 0);
  ctx.save();
  ctx.globalCompositeOperation = 'source-over';
  ctx.globalAlpha = 1;
  drawBitmap(ctx, scratch.source, 0, 0, w, h, b.x1, b.y1, w / s, h / s);
  ctx.restore();
}

export function paintRecord(ctx: Ctx2D, a: DrawingAction, env: RenderEnv): void {
  ctx.save();
  ctx.globalAlpha = a.opacity;
  ctx.globalCompositeOperation = a.tool === 'eraser' ? 'destination-out' : 'source-over';
  if (a.tool === 'eraser') ctx.globalAlpha = 1;
  ctx.fillStyle = a.color;
  ctx.strokeStyle = a.color;
  ctx.lineWidth = a.lineWidth;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  const dashed = 'dashStyle' in a && a.dashStyle !== undefined && isDashCapable(a.tool);
  ctx.setLineDash(dashed ? dashPattern(a.dashStyle, a.lineWidth) : []);
  try {
    if (a.points.length === 1 && a.tool !== 'text' && a.tool !== 'stamp') {
      const p = a.points[0] as Pt;
      ctx.beginPath();
      ctx.arc(p.x, p.y, dotRadius(a), 0, Math.PI * 2);
      ctx.fill();
      return;
    }
    if (a.points.length === 0) return;
    switch (a.tool) {
      case 'pen':
      case 'highlighter':
        if (a.tool === 'pen' && a.dashStyle) {
          if (isCurved(a)) traceLine(ctx, a);
          else {
            ctx.beginPath();
            traceMidpointPath(ctx, a.points);
          }
          ctx.stroke();
        } else {
          const out = env.outlines.ink(a, env.taper);
          if (out.path) fillPath(ctx, out.path);
          else if (out.ink) {
            ctx.beginPath();
            traceInkPath(ctx, out.ink);
            ctx.fill();
          }
        }
        return;
      case 'eraser': {
        const out = env.outlines.polyline(a, env.taper);
        if (out.path) strokePath(ctx, out.path);
        else {
          ctx.beginPath();
          traceMidpointPath(ctx, a.points);
          ctx.stroke();
        }
        return;
      }
      case 'laser':
        ctx.beginPath();
        traceMidpointPath(ctx, a.points);
        ctx.stroke();
        return;
      case 'line':
        traceLine(ctx, a);
        ctx.stroke();
        return;
      case 'arrow':
        if (isCurved(a)) paintCurvedArrow(ctx, a.points as Pt[], a.lineWidth, dashed);
        else paintStraightArrow(ctx, a.points[0] as Pt, a.points[1] as Pt, a.lineWidth, dashed);
        return;
      case 'rect':
      case 'ellipse':
        paintShape(ctx, a, env);
        return;
      case 'text':
        paintText(ctx, a);
        return;
      case 'stamp':
        paintStamp(ctx, a);
        return;
    }
  } finally {
    ctx.restore();
  }
}

export interface ArrowDims {
  head: number;
  headHalf: number;
  tailHalf: number;
  neckHalf: number;
}

export function arrowDims(w: number): ArrowDims {
  return {
    head: Math.max(18, w * 5),
    headHalf: arrowHeadHalfWidth(w),
    tailHalf: Math.max(0.5, w * 0.15),
    neckHalf: Math.max(1.5, w * 0.7),
  };
}

/** Distance of the head's base from a straight arrow's start, or null when too short to paint. */
export function arrowBaseDistance(length: number, w: number): number | null {
  if (length < 2) return null;
  return length - Math.min(arrowDims(w).head, 0.45 * length);
}

function polygon(ctx: Ctx2D, pts: readonly Pt[]): void {
  ctx.beginPath();
  pts.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
}

export function paintStraightArrow(ctx: Ctx2D, a: Pt, b: Pt, w: number, dashed: boolean): void {
  const L = Math.hypot(b.x - a.x, b.y - a.y);
  const baseDist = arrowBaseDistance(L, w);
  if (baseDist === null) return;
  const d = arrowDims(w);
  const ux = (b.x - a.x) / L;
  const uy = (b.y - a.y) / L;
  const nx = -uy;
  const ny = ux;
  const base = { x: a.x + ux * baseDist, y: a.y + uy * baseDist };
  const off = (p: Pt, k: number): Pt => ({ x: p.x + nx * k, y: p.y + ny * k });
  if (!dashed) {
    polygon(ctx, [
      off(a, d.tailHalf),
      off(base, d.neckHalf),
      off(base, d.headHalf),
      b,
      off(base, -d.headHalf),
      off(base, -d.neckHalf),
      off(a, -d.tailHalf),
    ]);
    ctx.fill();
    return;
  }
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(base.x, base.y);
  ctx.stroke();
  ctx.setLineDash([]);
  polygon(ctx, [off(base, d.headHalf), b, off(base, -d.headHalf)]);
  ctx.fill();
}

export function paintCurvedArrow(ctx: Ctx2D, pts: readonly Pt[], w: number, dashed: boolean): void {
  const p0 = pts[0] as Pt;
  const p1 = pts[1] as Pt;
  const p2 = pts[pts.length - 1] as Pt;
  const n = curveSegments(p0, p1, p2);
  const samples: Pt[] = [];
  const arc: number[] = [0];
  for (let i = 0; i <= n; i++) {
    const q = quadPoint(p0, p1, p2, i / n);
    if (i > 0) {
      const prev = samples[i - 1] as Pt;
      arc.push((arc[i - 1] as number) + Math.hypot(q.x - prev.x, q.y - prev.y));
    }
    samples.push(q);
  }
  const A = arc[n] as number;
  if (A < 2) return;
  const d = arrowDims(w);
  const baseLen = A - Math.min(d.head, 0.45 * A);
  const shaft: Pt[] = [];
  const shaftArc: number[] = [];
  for (let i = 0; i <= n; i++) {
    const s = arc[i] as number;
    if (s < baseLen) {
      shaft.push(samples[i] as Pt);
      shaftArc.push(s);
      continue;
    }
    const prev = samples[i - 1] ?? (samples[i] as Pt);
    const s0 = arc[i - 1] ?? s;
    const t = s > s0 ? (baseLen - s0) / (s - s0) : 0;
    const cur = samples[i] as Pt;
    shaft.push({ x: prev.x + (cur.x - prev.x) * t, y: prev.y + (cur.y - prev.y) * t });
    shaftArc.push(baseLen);
    break;
  }
  const base = shaft[shaft.length - 1] as Pt;
  let hx = p2.x - p1.x;
  let hy = p2.y - p1.y;
  if (Math.hypot(hx, hy) < 1e-9) {
    hx = p2.x - p0.x;
    hy = p2.y - p0.y;
  }
  const hl = Math.hypot(hx, hy) || 1;
  const ux = hx / hl;
  const uy = hy / hl;
  const back = { x: base.x - ux, y: base.y - uy };
  const leftCorner = { x: back.x - uy * d.headHalf, y: back.y + ux * d.headHalf };
  const rightCorner = { x: back.x + uy * d.headHalf, y: back.y - ux * d.headHalf };
  if (dashed) {
    ctx.beginPath();
    shaft.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
    ctx.stroke();
    ctx.setLineDash([]);
    polygon(ctx, [leftCorner, p2, rightCorner]);
    ctx.fill();
    return;
  }
  const left: Pt[] = [];
  const right: Pt[] = [];
  for (let i = 0; i < shaft.length; i++) {
    const prev = shaft[Math.max(0, i - 1)] as Pt;
    const next = shaft[Math.min(shaft.length - 1, i + 1)] as Pt;
    const dx = next.x - prev.x;
    const dy = next.y - prev.y;
    const len = Math.hypot(dx, dy) || 1;
    const half =
      d.tailHalf +
      (d.neckHalf - d.tailHalf) * (baseLen > 0 ? (shaftArc[i] as number) / baseLen : 1);
    const p = shaft[i] as Pt;
    left.push({ x: p.x + (-dy / len) * half, y: p.y + (dx / len) * half });
    right.push({ x: p.x - (-dy / len) * half, y: p.y - (dx / len) * half });
  }
  polygon(ctx, [...left, leftCorner, p2, rightCorner, ...right.reverse()]);
  ctx.fill();
}

function tracePath(ctx: Ctx2D, a: ShapeAction, x: number, y: number, w: number, h: number): void {
  ctx.beginPath();
  if (a.tool === 'rect') ctx.rect(x, y, w, h);
  else ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
}

function paintShape(ctx: Ctx2D, a: ShapeAction, env: RenderEnv): void {
  const p0 = a.points[0] as Pt;
  const p1 = a.points[1] as Pt;
  const rot = actionRotation(a);
  if (rot !== 0) {
    const cx = (p0.x + p1.x) / 2;
    const cy = (p0.y + p1.y) / 2;
    ctx.translate(cx, cy);
    ctx.rotate(rot);
    ctx.translate(-cx, -cy);
  }
  const x = Math.min(p0.x, p1.x);
  const y = Math.min(p0.y, p1.y);
  const w = Math.abs(p1.x - p0.x);
  const h = Math.abs(p1.y - p0.y);
  const fill = fillOf(a);
  const border = hasBorder(a);
  const alpha = ctx.globalAlpha;
  if (a.fillMode === 'mosaic') {
    let painted = false;
    if (a.mosaic && env.paintMosaic) {
      ctx.save();
      tracePath(ctx, a, x, y, w, h);
      ctx.clip();
      painted = env.paintMosaic(
        ctx,
        a,
        { x1: x, y1: y, x2: x + w, y2: y + h },
        alpha * (fill || 1),
      );
      ctx.restore();
    }
    // No sample to show: an outline, or a hairline placeholder when borderless.
    if (!painted && !border) {
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
    }
    if (painted && !border) return;
    tracePath(ctx, a, x, y, w, h);
    ctx.stroke();
    return;
  }
  tracePath(ctx, a, x, y, w, h);
  if (fill > 0) {
    ctx.globalAlpha = alpha * fill;
    ctx.fill();
    ctx.globalAlpha = alpha;
  }
  if (!border) return;
  ctx.stroke();
  if (a.tool === 'ellipse' && fill < 1) {
    const rx = w / 2;
    const ry = h / 2;
    const larger = Math.max(rx, ry);
    if (larger >= 2 && Math.abs(rx - ry) <= Math.max(1, larger * 0.02)) {
      ctx.setLineDash([]);
      ctx.beginPath();
      ctx.arc(x + rx, y + ry, Math.max(1.75, a.lineWidth * 0.45), 0, Math.PI * 2);
      ctx.fill();
    }
  }
}

/** Rotation about (cx, cy), then a horizontal stretch about x = sx. */
function rotateStretch(
  ctx: Ctx2D,
  cx: number,
  cy: number,
  rot: number,
  sx: number,
  stretch: number,
): void {
  if (rot !== 0) {
    ctx.translate(cx, cy);
    ctx.rotate(rot);
    ctx.translate(-cx, -cy);
  }
  if (stretch !== 1) {
    ctx.translate(sx, 0);
    ctx.scale(stretch, 1);
    ctx.translate(-sx, 0);
  }
}

function paintText(ctx: Ctx2D, a: TextAction): void {
  const p = a.points[0] as Pt;
  const size = fontSizeOf(a);
  const box = textBox(a);
  const c = centerOf(box);
  rotateStretch(ctx, c.x, c.y, actionRotation(a), box.x1, actionStretchX(a));
  const font = textFont(size);
  ctx.font = font;
  ctx.globalAlpha = 1;
  ctx.fillStyle = a.color;
  ctx.textBaseline = 'alphabetic';
  ctx.setLineDash([]);
  const outline = a.textOutline ? effectiveOutline(a.textOutline, a.color) : null;
  if (outline) {
    ctx.strokeStyle = outline.color;
    ctx.lineWidth = outline.width;
    ctx.lineJoin = 'round';
    ctx.miterLimit = 2;
  }
  const m = measureWithContext(ctx, font, 'Mg');
  ctx.font = font;
  const lh = textLineHeight(size);
  textLines(a.text).forEach((line, i) => {
    const by = p.y + i * lh + (m.ascent - m.descent) / 2;
    if (outline) ctx.strokeText(line, p.x + 2, by);
    ctx.fillText(line, p.x + 2, by);
  });
}

function circle(ctx: Ctx2D, x: number, y: number, r: number): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fill();
}

function paintStamp(ctx: Ctx2D, a: StampAction): void {
  if (a.text === '') return;
  const p = a.points[0] as Pt;
  const m = stampMetrics(a);
  rotateStretch(ctx, p.x, p.y, actionRotation(a), p.x, actionStretchX(a));
  const contrast = contrastColor(a.color);
  ctx.globalAlpha = a.opacity;
  ctx.setLineDash([]);
  ctx.fillStyle = contrast;
  ctx.shadowColor = `rgba(0, 0, 0, ${m.shadowAlpha})`;
  ctx.shadowBlur = m.blur;
  ctx.shadowOffsetX = m.offsetX;
  ctx.shadowOffsetY = m.offsetY;
  circle(ctx, p.x, p.y, m.R);
  ctx.shadowColor = 'rgba(0, 0, 0, 0)';
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  circle(ctx, p.x, p.y, m.R);
  ctx.fillStyle = a.color;
  circle(ctx, p.x, p.y, Math.max(1, m.R - m.ring));
  ctx.fillStyle = contrast;
  ctx.font = `bold ${m.labelSize}px ${STAMP_FONT_FAMILY}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(a.text, p.x, p.y + m.labelSize * 0.04);
}
