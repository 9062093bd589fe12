// The laser: strokes that never enter the drawing. Finished strokes join a trail list that
// ages on a 16 ms timer: in "trail" mode each shrinks from its old end and is gone 1.2 s
// after it was drawn; in "writing" mode the strokes stay whole while the user writes and
// fade out together once the user pauses.
import type { DeviceBox, PaintedBox } from '../layers';
import { uniteBounds } from '../geometry';
import type { Bounds, DrawingAction, InkPoint } from '../model';
import { drawBitmap } from '../render';
import type { Bitmap, Ctx2D } from '../seams';
import type { DrawingToolApi } from '../toolApi';
import { laserBounds, paintLaserStroke, TRAIL_LIFE_MS } from './laserStroke';

export const WRITING_HOLD_MS = 1000;
export const WRITING_FADE_MS = 400;
export const FADE_TICK_MS = 16;

interface WritingCache {
  bitmap: Bitmap;
  width: number;
  height: number;
  scale: number;
  count: number;
}

type Box = Bounds;

const device = (b: Box | null, s: number): DeviceBox | null =>
  b && {
    x1: Math.floor(b.x1 * s) - 1,
    y1: Math.floor(b.y1 * s) - 1,
    x2: Math.ceil(b.x2 * s) + 1,
    y2: Math.ceil(b.y2 * s) + 1,
  };

export function createLaser(api: DrawingToolApi) {
  const trails: DrawingAction[] = [];
  let live: DrawingAction | null = null;
  let lastEnd = -Infinity;
  let timer: unknown = null;
  let cache: WritingCache | null = null;
  let version = 0;

  const writing = () => api.state.laserMode === 'writing';

  const touched = () => {
    version++;
    api.changed();
  };

  function stopTimer(): void {
    if (timer !== null) api.timers.clearTimeout(timer);
    timer = null;
  }

  function arm(): void {
    if (timer === null) timer = api.timers.setTimeout(tick, FADE_TICK_MS);
  }

  /** 1 until a second after the last stroke ended, then down to 0 over 400 ms. */
  function writingAlpha(now: number): number {
    if (live) return 1;
    const since = now - lastEnd - WRITING_HOLD_MS;
    if (since <= 0) return 1;
    return Math.max(0, 1 - since / WRITING_FADE_MS);
  }

  /** Empties the trails and the writing cache. */
  function clear(): void {
    const had = trails.length > 0;
    trails.length = 0;
    cache?.bitmap.release();
    cache = null;
    stopTimer();
    if (had) touched();
  }

  /** Drops the leading points older than the trail life; false when none would be left. */
  function age(points: InkPoint[], now: number, keepOne: boolean): boolean {
    let old = 0;
    while (old < points.length && now - ((points[old] as InkPoint).t ?? 0) > TRAIL_LIFE_MS) old++;
    if (old === 0) return points.length > 0;
    if (keepOne && old >= points.length) old = points.length - 1;
    if (old === 0) return true;
    points.splice(0, old);
    return points.length > 0;
  }

  function tick(): void {
    timer = null;
    const now = api.clock.now();
    let changed = false;
    if (writing()) {
      if (!live && trails.length > 0 && writingAlpha(now) <= 0) {
        clear();
        changed = true;
      }
    } else {
      let removed = false;
      for (let i = trails.length - 1; i >= 0; i--) {
        const t = trails[i] as DrawingAction;
        const before = t.points.length;
        if (!age(t.points, now, false)) {
          trails.splice(i, 1);
          removed = true;
        } else if (t.points.length !== before) changed = true;
      }
      if (removed) {
        changed = true;
        touched();
      }
      if (live && live.points.length > 1) {
        const before = live.points.length;
        age(live.points, now, true);
        if (live.points.length !== before) changed = true;
      }
    }
    const still = writing() && !live && writingAlpha(now) === 1;
    if (changed || !still) api.display.requestRender();
    if (trails.length > 0 || live) arm();
  }

  function updateCache(): WritingCache | null {
    const size = api.display.liveSize();
    if (!size || size.width < 1 || size.height < 1) return null;
    const scale = api.display.canvasScale();
    if (
      !cache ||
      cache.width !== size.width ||
      cache.height !== size.height ||
      cache.scale !== scale
    ) {
      cache?.bitmap.release();
      const bitmap = api.display.bitmaps.create(size.width, size.height);
      cache = bitmap ? { bitmap, width: size.width, height: size.height, scale, count: 0 } : null;
    }
    if (!cache) return null;
    const c = cache.bitmap.ctx;
    if (cache.count > trails.length) {
      c.setTransform(1, 0, 0, 1, 0, 0);
      c.clearRect(0, 0, cache.width, cache.height);
      cache.count = 0;
    }
    c.setTransform(scale, 0, 0, scale, 0, 0);
    for (; cache.count < trails.length; cache.count++) {
      const t = trails[cache.count] as DrawingAction;
      paintLaserStroke(c, t.points, t.color, t.lineWidth, 0, false, true);
    }
    return cache;
  }

  /** Paints the finished trails as they look at `now`; answers the device box inked. */
  function paintTrails(ctx: Ctx2D, now: number): PaintedBox {
    let box: Box | null = null;
    for (const t of trails) box = uniteBounds(box, laserBounds(t.points, t.lineWidth));
    if (!box) return null;
    const s = api.display.canvasScale();
    if (writing()) {
      const alpha = writingAlpha(now);
      const cached = updateCache();
      if (alpha <= 0) return null;
      if (cached) {
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = alpha;
        ctx.globalCompositeOperation = 'source-over';
        drawBitmap(ctx, cached.bitmap.source, 0, 0);
        ctx.restore();
        return device(box, s);
      }
      ctx.save();
      ctx.globalAlpha = alpha;
      for (const t of trails)
        paintLaserStroke(ctx, t.points, t.color, t.lineWidth, now, false, true);
      ctx.restore();
      return device(box, s);
    }
    for (const t of trails)
      paintLaserStroke(ctx, t.points, t.color, t.lineWidth, now, false, false);
    return device(box, s);
  }

  /** The live display: the trails, then the stroke being drawn with a dot at its head. */
  function paint(ctx: Ctx2D, now: number): PaintedBox {
    const painted = paintTrails(ctx, now);
    if (!live) return painted;
    paintLaserStroke(ctx, live.points, live.color, live.lineWidth, now, true, writing());
    const b = laserBounds(live.points, live.lineWidth);
    return uniteBounds(painted ?? null, device(b, api.display.canvasScale()));
  }

  const hooks = {
    start(record: DrawingAction): void {
      const now = api.clock.now();
      if (writing() && trails.length > 0 && now - lastEnd > WRITING_HOLD_MS) clear();
      live = record;
      arm();
    },
    samplesKept(): void {
      arm();
    },
    end(record: DrawingAction): void {
      live = null;
      trails.push(record);
      touched();
      lastEnd = api.clock.now();
      arm();
    },
    cancel(): void {
      live = null;
      lastEnd = api.clock.now();
    },
  };

  return {
    hooks,
    paint,
    paintTrails,
    hasTrails: () => trails.length > 0,
    /** Raised whenever the trail list changes. */
    version: () => version,
    trailCount: () => trails.length,
    writingAlpha: () => writingAlpha(api.clock.now()),
    setMode(): void {
      clear();
      api.display.requestRender();
    },
    clear,
    reset(): void {
      live = null;
      clear();
    },
    destroy(): void {
      live = null;
      clear();
    },
  };
}

export type LaserTool = ReturnType<typeof createLaser>;
