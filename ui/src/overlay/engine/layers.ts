// The two stacked canvases: committed records below (from one cached bitmap), whatever is in
// motion above. Owns the contexts, the bitmaps, the live pen and the frame scheduling.
import { actionBounds } from './geometry';
import {
  applyTaper,
  inkProfiles,
  LiveNodeBuilder,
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

/** What the live display paints besides records; filled in by the tools that own them. */
export interface LiveHooks {
  paintLaser?: (ctx: Ctx2D, now: number) => void;
  paintDecorations?: (ctx: Ctx2D) => void;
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
  private compositeBitmap: Bitmap | null = null;
  private frame: unknown = null;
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
    if (made) this.scratchBitmap = made;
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

  paintCommittedDisplay(): void {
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
  }

  paintLiveDisplay(): void {
    const { canvas, ctx } = this.live;
    this.liveDirty = false;
    if (!canvas || !ctx) return;
    const s = this.canvasScale();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = 'source-over';
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const now = this.seams.clock.now();
    const snap = this.dragSnapshot;
    if (snap) {
      const x = Math.round((snap.origin.x + this.dragOffset.x) * s);
      const y = Math.round((snap.origin.y + this.dragOffset.y) * s);
      drawBitmap(ctx, snap.bitmap.source, x, y);
      ctx.setTransform(s, 0, 0, s, 0, 0);
      this.hooks.paintLaser?.(ctx, now);
      this.hooks.paintDecorations?.(ctx);
      return;
    }
    ctx.setTransform(s, 0, 0, s, 0, 0);
    this.hooks.paintLaser?.(ctx, now);
    const rec = this.liveRecord;
    if (rec && rec.tool !== 'eraser' && rec.tool !== 'laser') {
      if (isSolidInk(rec) && this.livePen.ready) this.livePen.composite(ctx, s);
      else renderAction(ctx, rec, this.env(s));
    }
    if (this.moving.length) {
      ctx.save();
      ctx.translate(this.dragOffset.x, this.dragOffset.y);
      const env = this.env(s);
      for (const a of this.moving) renderAction(ctx, a, env);
      ctx.restore();
    }
    this.hooks.paintDecorations?.(ctx);
  }

  /** Repaints, from a frame, whatever is dirty. */
  render(): void {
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
      const r = actionBounds(a);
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

  compositeScratch(width: number, height: number): Bitmap | null {
    const b = this.compositeBitmap;
    if (b && b.width === width && b.height === height) return b;
    this.compositeBitmap = this.seams.bitmaps.create(width, height);
    return this.compositeBitmap;
  }

  createLiveBitmap(): Bitmap | null {
    const c = this.live.canvas;
    if (!c || c.width < 1 || c.height < 1) return null;
    return this.seams.bitmaps.create(c.width, c.height);
  }

  destroy(): void {
    if (this.frame !== null) this.seams.timers.cancelFrame(this.frame);
    this.frame = null;
    this.bitmap = null;
    this.bitmapValid = false;
    this.scratchBitmap = null;
    this.compositeBitmap = null;
    this.dragSnapshot = null;
    this.committed = { canvas: null, ctx: null };
    this.live = { canvas: null, ctx: null };
    this.outlines.clear();
    this.livePen.drop();
  }
}

/**
 * The stroke being drawn: finished chunks are baked once into a bitmap, only the tail (which
 * carries the end taper) is rebuilt per frame.
 */
export class LivePen {
  private bitmap: Bitmap | null = null;
  private record: StrokeAction | null = null;
  private key = '';
  private nextStart = 0;
  private baked = false;
  private tail: InkPath | null = null;
  private builder: LiveNodeBuilder | null = null;
  needsRebuild = false;
  chunksBaked = 0;

  constructor(private readonly layers: Layers) {}

  get ready(): boolean {
    return this.bitmap !== null && this.record !== null;
  }

  get nextChunkStart(): number {
    return this.nextStart;
  }

  get tailPath(): InkPath | null {
    return this.tail;
  }

  /** Makes (or reuses) the bitmap for a new stroke and forgets the previous one. */
  prepare(record: StrokeAction): void {
    if (!this.bitmap || !this.sizeMatches()) this.bitmap = this.layers.createLiveBitmap();
    this.reset();
    this.record = record;
    this.needsRebuild = true;
  }

  private sizeMatches(): boolean {
    const c = this.layers.liveCanvas;
    return !!c && !!this.bitmap && this.bitmap.width === c.width && this.bitmap.height === c.height;
  }

  private keyOf(r: StrokeAction): string {
    const c = this.layers.liveCanvas;
    return `${r.lineWidth}|${r.pointerType ?? ''}|${this.layers.canvasScale()}|${c?.width}x${c?.height}`;
  }

  private reset(): void {
    const bm = this.bitmap;
    if (bm) {
      bm.ctx.setTransform(1, 0, 0, 1, 0, 0);
      bm.ctx.clearRect(0, 0, bm.width, bm.height);
    }
    this.builder = null;
    this.nextStart = 0;
    this.baked = false;
    this.tail = null;
    this.key = '';
    this.chunksBaked = 0;
  }

  /** Clears the bitmap; the next rebuild starts over. */
  clear(): void {
    this.reset();
    this.record = null;
    this.needsRebuild = false;
  }

  /** Also lets go of the bitmap (a locked or dashed stroke is painted by the general painter). */
  drop(): void {
    this.clear();
    this.bitmap = null;
  }

  /** Fits the bitmap to a resized live canvas and rebuilds the stroke, if any. */
  resize(): void {
    if (!this.record) return;
    const rec = this.record;
    this.bitmap = this.layers.createLiveBitmap();
    this.reset();
    this.record = rec;
    this.needsRebuild = true;
  }

  rebuild(): void {
    const rec = this.record;
    const bm = this.bitmap;
    this.needsRebuild = false;
    if (!rec || !bm) return;
    const n = rec.points.length;
    const key = this.keyOf(rec);
    if (key !== this.key || this.nextStart > n) {
      if (!this.sizeMatches()) this.bitmap = this.layers.createLiveBitmap();
      this.reset();
      this.record = rec;
      this.key = key;
    }
    const prof = inkProfiles(rec.tool, false, this.layers.taper);
    if (!this.builder)
      this.builder = new LiveNodeBuilder(rec.lineWidth, prof.style, rec.pointerType, prof.speed);
    const b = this.builder;
    b.sync(rec.points);
    const total = b.totalLength();
    const W = rec.lineWidth;
    const s = this.layers.canvasScale();
    for (
      let chunk = nextLiveChunk(n, this.nextStart);
      chunk;
      chunk = nextLiveChunk(n, this.nextStart)
    ) {
      const nodes = b.nodes(chunk.start, chunk.end);
      const path = unionPath(
        applyTaper(pruneNodes(nodes, prof.style), W, total, prof.taper, {
          taperStart: chunk.start === 0,
          taperEnd: false,
          metrics: strokeMetrics(nodes),
        }),
      );
      const target = this.bitmap;
      if (target) {
        const ctx = target.ctx;
        ctx.setTransform(s, 0, 0, s, 0, 0);
        ctx.globalAlpha = 1;
        ctx.globalCompositeOperation = 'source-over';
        ctx.fillStyle = rec.color;
        ctx.beginPath();
        traceInkPath(ctx, path);
        ctx.fill();
      }
      this.baked = true;
      this.chunksBaked++;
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

  /** Baked chunks plus the tail; translucent ink is combined first so overlaps never darken. */
  composite(ctx: Ctx2D, scale: number): void {
    const rec = this.record;
    const bm = this.bitmap;
    if (!rec || !bm) return;
    if (this.needsRebuild) this.rebuild();
    const tail = this.tail;
    const fillTail = (c: Ctx2D, alpha: number) => {
      if (!tail) return;
      c.setTransform(scale, 0, 0, scale, 0, 0);
      c.globalAlpha = alpha;
      c.fillStyle = rec.color;
      c.beginPath();
      traceInkPath(c, tail);
      c.fill();
    };
    ctx.save();
    if (rec.opacity >= 1 || !this.baked) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      if (this.baked) drawBitmap(ctx, bm.source, 0, 0);
      fillTail(ctx, rec.opacity);
    } else {
      const tmp = this.layers.compositeScratch(bm.width, bm.height);
      if (tmp) {
        const t = tmp.ctx;
        t.setTransform(1, 0, 0, 1, 0, 0);
        t.globalAlpha = 1;
        t.globalCompositeOperation = 'source-over';
        t.clearRect(0, 0, tmp.width, tmp.height);
        drawBitmap(t, bm.source, 0, 0);
        fillTail(t, 1);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = rec.opacity;
        drawBitmap(ctx, tmp.source, 0, 0);
      }
    }
    ctx.restore();
  }
}
