// The two stacked canvases: committed records below (from one cached bitmap), whatever is in
// motion above. Owns the contexts, the bitmaps, the live pen and the frame scheduling.
import { actionBounds, grow, uniteBounds } from './geometry';
import {
  applyTaper,
  inkProfiles,
  LiveNodeBuilder,
  liveTailLength,
  nextLiveChunk,
  pruneNodes,
  strokeMetrics,
} from './ink';
import type { Bounds, DrawingAction, EraserAction, StrokeAction } from './model';
import { traceInkPath, unionPath, type InkPath } from './outline';
import { drawBitmap, OutlineCache, paintRecord, renderAction, type RenderEnv } from './render';
import { asCtx, type Bitmap, type CanvasLike, type Ctx2D, type EngineSeams } from './seams';

const CONTEXT_OPTIONS = { alpha: true, desynchronized: true };

interface CanvasSlot {
  canvas: CanvasLike | null;
  ctx: Ctx2D | null;
}

export interface DragSnapshot {
  bitmap: Bitmap;
  origin: { x: number; y: number };
}

/** A box in device pixels of a canvas. */
export interface DeviceBox {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/**
 * What a painter of the live display answers: the device box it painted into, null for
 * nothing, or nothing at all when it cannot tell (the next frame then clears the whole display).
 */
export type PaintedBox = DeviceBox | null | void;

/** What the live display paints besides records; filled in by the tools that own them. */
export interface LiveHooks {
  paintLaser?: (ctx: Ctx2D, now: number) => PaintedBox;
  paintDecorations?: (ctx: Ctx2D) => PaintedBox;
}

export const isSolidInk = (a: DrawingAction | null): a is StrokeAction =>
  !!a && (a.tool === 'pen' || a.tool === 'highlighter') && !a.dashStyle && a.lockedLine !== true;

const roundUp256 = (v: number) => Math.max(256, Math.ceil(v / 256) * 256);

export class Layers {
  readonly outlines: OutlineCache;
  /** The page's ink-taper setting; the store changes it and repaints. */
  taper = true;
  private committed: CanvasSlot = { canvas: null, ctx: null };
  private live: CanvasSlot = { canvas: null, ctx: null };
  private bitmap: Bitmap | null = null;
  private bitmapValid = false;
  private bitmapScale = 0;
  private scratchBitmap: Bitmap | null = null;
  private frame: unknown = null;
  /** Where the live display holds ink; undefined when that is not known. */
  private liveInk: DeviceBox | null | undefined = undefined;
  private scaleCache: { w: number; css: number; scale: number } | null = null;
  committedDirty = true;
  liveDirty = true;

  /** Set by the store: the stroke being drawn, and records that move with the pointer. */
  liveRecord: DrawingAction | null = null;
  moving: DrawingAction[] = [];
  dragOffset = { x: 0, y: 0 };
  dragSnapshot: DragSnapshot | null = null;
  /** A stroke-mode eraser in progress cuts through the whole committed display. */
  strokeEraser: EraserAction | null = null;
  hooks: LiveHooks = {};
  /** Paints a mosaic sample into a shape; set by the mosaic tool. */
  paintMosaic: RenderEnv['paintMosaic'] = undefined;
  readonly livePen: LivePen;

  constructor(
    private readonly seams: EngineSeams,
    private readonly committedList: () => readonly DrawingAction[],
    outlines?: OutlineCache,
  ) {
    this.outlines = outlines ?? new OutlineCache();
    this.livePen = new LivePen(this);
  }

  attach(committed: CanvasLike | null, live: CanvasLike | null): void {
    if (committed !== this.committed.canvas) {
      this.committed = {
        canvas: committed,
        ctx: committed ? asCtx(committed.getContext('2d', CONTEXT_OPTIONS)) : null,
      };
      this.invalidateCommitted();
    }
    if (live !== this.live.canvas) {
      this.live = {
        canvas: live,
        ctx: live ? asCtx(live.getContext('2d', CONTEXT_OPTIONS)) : null,
      };
      this.liveInk = undefined;
      this.liveDirty = true;
    }
  }

  get committedCanvas(): CanvasLike | null {
    return this.committed.canvas;
  }

  get liveCanvas(): CanvasLike | null {
    return this.live.canvas;
  }

  get liveCtx(): Ctx2D | null {
    return this.live.ctx;
  }

  get committedCtx(): Ctx2D | null {
    return this.committed.ctx;
  }

  get committedBitmap(): Bitmap | null {
    return this.bitmap;
  }

  /** Bitmap px per CSS px of the committed canvas (the device ratio without a canvas). */
  canvasScale(): number {
    const c = this.committed.canvas ?? this.live.canvas;
    if (!c) {
      const d = this.seams.viewport().dpr;
      return d > 0 ? d : 1;
    }
    const styled = c.style?.width ? parseFloat(c.style.width) : NaN;
    const css = Number.isFinite(styled) && styled > 0 ? styled : this.seams.viewport().width;
    const hit = this.scaleCache;
    if (hit && hit.w === c.width && hit.css === css) return hit.scale;
    const scale = css > 0 && c.width > 0 ? c.width / css : 1;
    this.scaleCache = { w: c.width, css, scale };
    return scale;
  }

  env(scale = this.canvasScale()): RenderEnv {
    return {
      outlines: this.outlines,
      taper: this.taper,
      scale,
      scratch: (w, h) => this.scratch(w, h),
      paintMosaic: this.paintMosaic,
    };
  }

  /** The shared scratch bitmap, grown in 256 px steps and never shrunk. */
  scratch(width: number, height: number): Bitmap | null {
    const b = this.scratchBitmap;
    if (b && b.width >= width && b.height >= height) return b;
    const made = this.seams.bitmaps.create(
      roundUp256(Math.max(width, b?.width ?? 0)),
      roundUp256(Math.max(height, b?.height ?? 0)),
    );
    if (made) {
      b?.release();
      this.scratchBitmap = made;
    }
    return made;
  }

  invalidateCommitted(): void {
    this.bitmapValid = false;
    this.committedDirty = true;
  }

  markLive(): void {
    this.liveDirty = true;
  }

  /** Brings the committed bitmap to the canvas's size and scale, repainting when invalid. */
  ensureCommittedBitmap(): Bitmap | null {
    const c = this.committed.canvas;
    if (!c || c.width < 1 || c.height < 1) return null;
    const scale = this.canvasScale();
    if (!this.bitmap || this.bitmap.width !== c.width || this.bitmap.height !== c.height) {
      this.bitmap?.release();
      this.bitmap = this.seams.bitmaps.create(c.width, c.height);
      this.bitmapValid = false;
    }
    if (scale !== this.bitmapScale) this.bitmapValid = false;
    const bm = this.bitmap;
    if (!bm) return null;
    if (!this.bitmapValid) {
      const ctx = bm.ctx;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, bm.width, bm.height);
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      const skip = new Set(this.moving);
      const env = this.env(scale);
      for (const a of this.committedList()) if (!skip.has(a)) renderAction(ctx, a, env);
      this.bitmapValid = true;
      this.bitmapScale = scale;
    }
    return bm;
  }

  /** Paints a newly committed record onto the bitmap instead of repainting everything. */
  appendCommitted(action: DrawingAction): void {
    const c = this.committed.canvas;
    const bm = this.bitmap;
    if (
      this.bitmapValid &&
      bm &&
      c &&
      bm.width === c.width &&
      bm.height === c.height &&
      this.bitmapScale === this.canvasScale()
    ) {
      bm.ctx.setTransform(this.bitmapScale, 0, 0, this.bitmapScale, 0, 0);
      renderAction(bm.ctx, action, this.env(this.bitmapScale));
    } else this.bitmapValid = false;
    this.committedDirty = true;
  }

  /** Repaints the committed display; `withLive` false leaves out the stroke being drawn. */
  paintCommittedDisplay(withLive = true): void {
    const { canvas, ctx } = this.committed;
    this.committedDirty = false;
    if (!canvas || !ctx) return;
    const bm = this.ensureCommittedBitmap();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (bm) drawBitmap(ctx, bm.source, 0, 0);
    if (this.strokeEraser) {
      const s = this.canvasScale();
      ctx.setTransform(s, 0, 0, s, 0, 0);
      paintRecord(ctx, this.strokeEraser, this.env(s));
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    if (withLive) this.livePen.paintOnDisplay(ctx, this.canvasScale());
  }

  paintLiveDisplay(): void {
    const { canvas, ctx } = this.live;
    this.liveDirty = false;
    if (!canvas || !ctx) return;
    const s = this.canvasScale();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    // Clearing a whole large canvas costs more than drawing a stroke's tail: clear what was inked.
    const inked = this.liveInk;
    if (inked === undefined) ctx.clearRect(0, 0, canvas.width, canvas.height);
    else if (inked) ctx.clearRect(inked.x1, inked.y1, inked.x2 - inked.x1, inked.y2 - inked.y1);
    let painted: DeviceBox | null | undefined = null;
    const add = (box: PaintedBox) => {
      if (painted === undefined) return;
      painted = box === undefined ? undefined : uniteBounds(painted, box);
    };
    const now = this.seams.clock.now();
    const snap = this.dragSnapshot;
    if (snap) {
      const x = Math.round((snap.origin.x + this.dragOffset.x) * s);
      const y = Math.round((snap.origin.y + this.dragOffset.y) * s);
      drawBitmap(ctx, snap.bitmap.source, x, y);
      add({ x1: x, y1: y, x2: x + snap.bitmap.width, y2: y + snap.bitmap.height });
      ctx.setTransform(s, 0, 0, s, 0, 0);
      add(this.paintHooks(ctx, now));
      this.liveInk = painted;
      return;
    }
    const rec = this.liveRecord;
    const pen = isSolidInk(rec) && this.livePen.ready;
    // First: a translucent stroke is finished by fading everything under it.
    if (pen) add(this.livePen.composite(ctx, s));
    ctx.setTransform(s, 0, 0, s, 0, 0);
    add(this.hooks.paintLaser ? this.hooks.paintLaser(ctx, now) : null);
    if (rec && !pen && rec.tool !== 'eraser' && rec.tool !== 'laser') {
      renderAction(ctx, rec, this.env(s));
      add(undefined);
    }
    if (this.moving.length) {
      ctx.save();
      ctx.translate(this.dragOffset.x, this.dragOffset.y);
      const env = this.env(s);
      for (const a of this.moving) renderAction(ctx, a, env);
      ctx.restore();
      add(undefined);
    }
    add(this.hooks.paintDecorations ? this.hooks.paintDecorations(ctx) : null);
    this.liveInk = painted;
  }

  /** The laser and the decorations; a painter that cannot tell where it inked makes the box unknown. */
  private paintHooks(ctx: Ctx2D, now: number): PaintedBox {
    const { paintLaser, paintDecorations } = this.hooks;
    const laser = paintLaser ? paintLaser(ctx, now) : null;
    const decorations = paintDecorations ? paintDecorations(ctx) : null;
    if (laser === undefined || decorations === undefined) return undefined;
    return uniteBounds(laser, decorations);
  }

  /** Repaints, from a frame, whatever is dirty. */
  render(): void {
    // Before the committed display: a rebuild that starts over repaints it.
    if (this.livePen.needsRebuild && this.liveRecord) this.livePen.rebuild();
    if (this.committedDirty) this.paintCommittedDisplay();
    if (this.liveDirty) this.paintLiveDisplay();
  }

  requestRender(): void {
    if (this.frame !== null) return;
    this.frame = this.seams.timers.requestFrame(() => {
      this.frame = null;
      this.render();
    });
  }

  renderNow(): void {
    if (this.frame !== null) {
      this.seams.timers.cancelFrame(this.frame);
      this.frame = null;
    }
    this.render();
  }

  /** A pre-rendered picture of records about to be dragged, moved at whole-pixel offsets. */
  buildDragSnapshot(records: readonly DrawingAction[]): DragSnapshot | null {
    if (records.length === 0) return null;
    let b: Bounds | null = null;
    for (const a of records) {
      const r = grow(actionBounds(a), 2);
      b = b
        ? {
            x1: Math.min(b.x1, r.x1),
            y1: Math.min(b.y1, r.y1),
            x2: Math.max(b.x2, r.x2),
            y2: Math.max(b.y2, r.y2),
          }
        : r;
    }
    if (!b) return null;
    const s = this.canvasScale();
    const bitmap = this.seams.bitmaps.create(
      Math.ceil((b.x2 - b.x1) * s),
      Math.ceil((b.y2 - b.y1) * s),
    );
    if (!bitmap) return null;
    bitmap.ctx.setTransform(s, 0, 0, s, -b.x1 * s, -b.y1 * s);
    const env = this.env(s);
    for (const a of records) renderAction(bitmap.ctx, a, env);
    return { bitmap, origin: { x: b.x1, y: b.y1 } };
  }

  /** A bitmap for one baked stretch of translucent ink. */
  pieceBitmap(width: number, height: number): Bitmap | null {
    return width >= 1 && height >= 1 ? this.seams.bitmaps.create(width, height) : null;
  }

  /** Drops the picture of records being dragged. */
  dropDragSnapshot(): void {
    this.dragSnapshot?.bitmap.release();
    this.dragSnapshot = null;
  }

  destroy(): void {
    if (this.frame !== null) this.seams.timers.cancelFrame(this.frame);
    this.frame = null;
    this.bitmap?.release();
    this.bitmap = null;
    this.bitmapValid = false;
    this.scratchBitmap?.release();
    this.scratchBitmap = null;
    this.dropDragSnapshot();
    this.committed = { canvas: null, ctx: null };
    this.live = { canvas: null, ctx: null };
    this.outlines.clear();
    this.livePen.drop();
  }
}

type Box = DeviceBox;

/** Device-pixel box of an ink path at a scale, grown to whole pixels with a pixel of margin. */
function pathBox(path: InkPath, scale: number): Box | null {
  let x1 = Infinity;
  let y1 = Infinity;
  let x2 = -Infinity;
  let y2 = -Infinity;
  const p = path.polygon;
  for (let i = 0; i + 1 < p.length; i += 2) {
    const x = p[i] as number;
    const y = p[i + 1] as number;
    x1 = Math.min(x1, x);
    y1 = Math.min(y1, y);
    x2 = Math.max(x2, x);
    y2 = Math.max(y2, y);
  }
  for (const c of path.circles) {
    x1 = Math.min(x1, c.x - c.r);
    y1 = Math.min(y1, c.y - c.r);
    x2 = Math.max(x2, c.x + c.r);
    y2 = Math.max(y2, c.y + c.r);
  }
  if (!(x2 >= x1 && y2 >= y1)) return null;
  return {
    x1: Math.floor(x1 * scale) - 1,
    y1: Math.floor(y1 * scale) - 1,
    x2: Math.ceil(x2 * scale) + 1,
    y2: Math.ceil(y2 * scale) + 1,
  };
}

function fillInk(ctx: Ctx2D, path: InkPath, color: string, alpha: number): void {
  ctx.globalAlpha = alpha;
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = color;
  ctx.beginPath();
  traceInkPath(ctx, path);
  ctx.fill();
}

/** A baked stretch of translucent ink: its outline and, when one could be made, its own small bitmap. */
interface Piece {
  path: InkPath;
  box: Box | null;
  bitmap: Bitmap | null;
}

/**
 * The stroke being drawn: finished stretches (chunks) are baked once, only the tail (which
 * carries the end taper) is rebuilt per frame. Opaque ink bakes straight onto the committed
 * display, so a frame never copies a canvas it has just drawn on; translucent ink keeps a small
 * bitmap per stretch and combines them with the tail at full strength before its opacity is
 * applied, so overlaps never darken.
 */
export class LivePen {
  private record: StrokeAction | null = null;
  private key = '';
  private nextStart = 0;
  private onDisplay = false;
  private chunks: InkPath[] = [];
  private pieces: Piece[] = [];
  private tail: InkPath | null = null;
  private builder: LiveNodeBuilder | null = null;
  needsRebuild = false;

  constructor(private readonly layers: Layers) {}

  get ready(): boolean {
    return this.record !== null && this.layers.liveCanvas !== null;
  }

  get nextChunkStart(): number {
    return this.nextStart;
  }

  get tailPath(): InkPath | null {
    return this.tail;
  }

  get chunksBaked(): number {
    return this.chunks.length;
  }

  /** Whether baked stretches sit on the committed display (which must then repaint them). */
  get paintsOnDisplay(): boolean {
    return this.onDisplay && this.chunks.length > 0;
  }

  /** Starts a new stroke and forgets the previous one. */
  prepare(record: StrokeAction): void {
    this.reset();
    this.record = record;
    this.needsRebuild = true;
  }

  private keyOf(r: StrokeAction): string {
    const c = this.layers.liveCanvas;
    return `${r.lineWidth}|${r.pointerType ?? ''}|${r.opacity}|${this.layers.canvasScale()}|${c?.width}x${c?.height}`;
  }

  private reset(): void {
    // Stretches already on the display go with its next repaint.
    if (this.paintsOnDisplay) this.layers.committedDirty = true;
    this.builder = null;
    this.nextStart = 0;
    this.chunks = [];
    for (const piece of this.pieces) piece.bitmap?.release();
    this.pieces = [];
    this.tail = null;
    this.key = '';
    this.onDisplay = false;
  }

  /** Forgets the stroke; the next rebuild starts over. */
  clear(): void {
    this.reset();
    this.record = null;
    this.needsRebuild = false;
  }

  /** The same; a locked or dashed stroke is painted by the general painter. */
  drop(): void {
    this.clear();
  }

  /** Rebuilds the stroke, if any, for a resized canvas. */
  resize(): void {
    if (!this.record) return;
    const rec = this.record;
    this.reset();
    this.record = rec;
    this.needsRebuild = true;
  }

  rebuild(): void {
    const rec = this.record;
    this.needsRebuild = false;
    if (!rec) return;
    const n = rec.points.length;
    const key = this.keyOf(rec);
    if (key !== this.key || this.nextStart > n) {
      this.reset();
      this.record = rec;
      this.key = key;
      this.onDisplay = rec.opacity >= 1 && this.layers.committedCtx !== null;
    }
    const prof = inkProfiles(rec.tool, false, this.layers.taper);
    if (!this.builder)
      this.builder = new LiveNodeBuilder(rec.lineWidth, prof.style, rec.pointerType, prof.speed);
    const b = this.builder;
    b.sync(rec.points);
    const total = b.totalLength();
    const W = rec.lineWidth;
    const s = this.layers.canvasScale();
    const lastEnd = b.lastSampleBefore(liveTailLength(W, prof.taper));
    for (
      let chunk = nextLiveChunk(n, this.nextStart, lastEnd);
      chunk;
      chunk = nextLiveChunk(n, this.nextStart, lastEnd)
    ) {
      const nodes = b.nodes(chunk.start, chunk.end);
      const path = unionPath(
        applyTaper(pruneNodes(nodes, prof.style), W, total, prof.taper, {
          taperStart: chunk.start === 0,
          taperEnd: false,
          metrics: strokeMetrics(nodes),
        }),
      );
      this.bake(path, rec, s);
      this.nextStart = chunk.nextStart;
    }
    const nodes = b.nodes(this.nextStart, n - 1);
    this.tail = unionPath(
      applyTaper(pruneNodes(nodes, prof.style), W, total, prof.taper, {
        taperStart: this.nextStart === 0,
        taperEnd: true,
        metrics: strokeMetrics(nodes),
      }),
    );
  }

  private bake(path: InkPath, rec: StrokeAction, scale: number): void {
    this.chunks.push(path);
    if (this.onDisplay) {
      // A display about to repaint takes every stretch then.
      const ctx = this.layers.committedCtx;
      if (ctx && !this.layers.committedDirty) {
        ctx.setTransform(scale, 0, 0, scale, 0, 0);
        fillInk(ctx, path, rec.color, 1);
      }
      return;
    }
    const box = pathBox(path, scale);
    const bitmap = box ? this.layers.pieceBitmap(box.x2 - box.x1, box.y2 - box.y1) : null;
    if (bitmap && box) {
      bitmap.ctx.setTransform(scale, 0, 0, scale, -box.x1, -box.y1);
      fillInk(bitmap.ctx, path, rec.color, 1);
    }
    this.pieces.push({ path, box, bitmap });
  }

  /** Paints the stretches that live on the committed display, after it was repainted. */
  paintOnDisplay(ctx: Ctx2D, scale: number): void {
    const rec = this.record;
    if (!rec || !this.paintsOnDisplay) return;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    for (const path of this.chunks) fillInk(ctx, path, rec.color, 1);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }

  /**
   * Paints the stroke onto the live display. Translucent ink is combined at full strength and
   * then faded with "destination-in", so the live display must hold nothing else yet.
   */
  composite(ctx: Ctx2D, scale: number): DeviceBox | null {
    const rec = this.record;
    if (!rec) return null;
    if (this.needsRebuild) this.rebuild();
    const tail = this.tail;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    const strength = this.pieces.length > 0 ? 1 : rec.opacity;
    let box: Box | null = null;
    for (const piece of this.pieces) {
      box = uniteBounds(box, piece.box);
      if (piece.bitmap && piece.box) {
        drawBitmap(ctx, piece.bitmap.source, piece.box.x1, piece.box.y1);
      } else {
        ctx.setTransform(scale, 0, 0, scale, 0, 0);
        fillInk(ctx, piece.path, rec.color, 1);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
      }
    }
    if (tail) {
      box = uniteBounds(box, pathBox(tail, scale));
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      fillInk(ctx, tail, rec.color, strength);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    if (strength !== rec.opacity && box) {
      ctx.beginPath();
      ctx.rect(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
      ctx.clip();
      ctx.globalCompositeOperation = 'destination-in';
      ctx.globalAlpha = rec.opacity;
      ctx.fillStyle = '#000';
      ctx.fillRect(box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
    }
    ctx.restore();
    return box;
  }
}
