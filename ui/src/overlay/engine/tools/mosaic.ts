// Mosaic fill: rectangles and ellipses that show a coarsely pixelated sample of the desktop
// under them. The page's sampler reads the screen; requests go to it one at a time.
import type {
  Bounds,
  ChangeItem,
  FillState,
  MosaicSample,
  ReadonlyAction,
  ShapeAction,
} from '../model';
import { drawBitmap } from '../render';
import type { Bitmap, Ctx2D, DesktopSampler, SamplePurpose, SampleRect } from '../seams';
import type { DrawingToolApi } from '../toolApi';

export const PREVIEW_EARLY_MS = 45;
export const PREVIEW_LATE_MS = 90;
export const PREVIEW_EARLY_PERIOD_MS = 400;
export const PREVIEW_MIN_SIDE = 6;
export const NUDGE_RESAMPLE_MS = 400;

const isShape = (a: ReadonlyAction): boolean => a.tool === 'rect' || a.tool === 'ellipse';

/** The page rectangle a shape samples: its two points, unrotated; none under 1 px a side. */
export function mosaicRect(a: ReadonlyAction): SampleRect | null {
  if (!isShape(a) || a.points.length < 2) return null;
  const p0 = a.points[0] as { x: number; y: number };
  const p1 = a.points[1] as { x: number; y: number };
  const width = Math.abs(p1.x - p0.x);
  const height = Math.abs(p1.y - p0.y);
  if (width < 1 || height < 1) return null;
  return { x: Math.min(p0.x, p1.x), y: Math.min(p0.y, p1.y), width, height };
}

/** A shape's fill as undo keeps it. */
export function fillStateOf(a: ReadonlyAction): FillState {
  if (a.tool !== 'rect' && a.tool !== 'ellipse') return {};
  const s: { -readonly [K in keyof FillState]: FillState[K] } = {};
  if (a.fill !== undefined) s.fill = a.fill;
  if (a.borderless) s.borderless = true;
  if (a.fillMode) s.fillMode = a.fillMode;
  if (a.mosaic) s.mosaic = a.mosaic as MosaicSample;
  return s;
}

export function setFillState(w: ShapeAction, s: FillState): void {
  if (s.fill !== undefined) w.fill = s.fill;
  else delete w.fill;
  if (s.borderless) w.borderless = true;
  else delete w.borderless;
  if (s.fillMode) w.fillMode = s.fillMode;
  else delete w.fillMode;
  if (s.mosaic) w.mosaic = s.mosaic;
  else delete w.mosaic;
}

/** Cell size and grid of a shape's mosaic: cells of 6 to 18 px, about 16 across the short side. */
export function mosaicGrid(width: number, height: number): { cols: number; rows: number } {
  const w = Math.abs(width);
  const h = Math.abs(height);
  const m = Math.min(w, h) / 16;
  const c = Number.isFinite(m) && m > 0 ? Math.min(18, Math.max(6, m)) : 6;
  return { cols: Math.max(1, Math.round(w / c)), rows: Math.max(1, Math.round(h / c)) };
}

interface Tiles {
  bitmap: Bitmap;
  cols: number;
  rows: number;
}

export function createMosaic(api: DrawingToolApi, sampler: DesktopSampler | undefined) {
  let queue: Promise<unknown> = Promise.resolve();
  const tiles = new WeakMap<object, Tiles>();
  let gestureStart = 0;
  let lastPreview = -Infinity;
  let inFlight = false;
  let nudgeTimer: unknown = null;
  let nudged: ReadonlyAction[] = [];

  /** One request at a time, in order; a failure does not stop the queue. */
  function request(rect: SampleRect, purpose: SamplePurpose): Promise<unknown> {
    const run = queue.then(async () => (sampler ? sampler(rect, purpose) : null));
    queue = run.catch(() => null);
    return run.catch(() => null);
  }

  async function sampleMosaic(
    action: ReadonlyAction,
    rect: SampleRect | null = mosaicRect(action),
    purpose: SamplePurpose = 'commit',
  ): Promise<boolean> {
    if (!rect) return false;
    const image = await request({ ...rect }, purpose);
    if (image === null || image === undefined) return false;
    api.change(
      action,
      (w) => {
        if (w.tool !== 'rect' && w.tool !== 'ellipse') return;
        const sample: MosaicSample = { source: image, rect: { ...rect } };
        if (purpose === 'preview') sample.preview = true;
        w.mosaic = sample;
      },
      { keepBounds: true },
    );
    return true;
  }

  async function resampleMosaics(actions: readonly ReadonlyAction[]): Promise<void> {
    const shapes = actions.filter((a) => isShape(a) && 'fillMode' in a && a.fillMode === 'mosaic');
    await Promise.all(
      shapes.map(async (a) => {
        if ((await sampleMosaic(a)) && api.isCommitted(a)) {
          api.display.invalidateCommitted();
          api.display.renderNow();
        }
      }),
    );
  }

  /** Each nudge restarts the wait; the records still committed are sampled once it is over. */
  function scheduleResample(actions: readonly ReadonlyAction[]): void {
    const withMosaic = actions.filter((a) => 'fillMode' in a && a.fillMode === 'mosaic');
    nudged = [...new Set([...nudged, ...withMosaic])];
    if (nudgeTimer !== null) api.timers.clearTimeout(nudgeTimer);
    nudgeTimer = api.timers.setTimeout(() => {
      nudgeTimer = null;
      const due = nudged.filter((a) => api.isCommitted(a));
      nudged = [];
      void resampleMosaics(due);
    }, NUDGE_RESAMPLE_MS);
  }

  function preview(record: ReadonlyAction): void {
    if (inFlight || (record.tool !== 'rect' && record.tool !== 'ellipse')) return;
    const now = api.clock.now();
    const interval =
      now - gestureStart < PREVIEW_EARLY_PERIOD_MS ? PREVIEW_EARLY_MS : PREVIEW_LATE_MS;
    if (now - lastPreview < interval) return;
    const rect = mosaicRect(record);
    if (!rect || rect.width < PREVIEW_MIN_SIDE || rect.height < PREVIEW_MIN_SIDE) return;
    lastPreview = now;
    inFlight = true;
    void sampleMosaic(record, rect, 'preview').then((ok) => {
      inFlight = false;
      if (ok && api.liveRecord() === record) api.display.requestRender();
    });
  }

  function commit(record: ReadonlyAction): void {
    void sampleMosaic(record).then((ok) => {
      if (!api.isCommitted(record)) return;
      if (!ok) {
        api.change(record, (w) => {
          if (w.tool !== 'rect' && w.tool !== 'ellipse') return;
          delete w.fillMode;
          delete w.mosaic;
        });
      }
      api.display.invalidateCommitted();
      api.display.renderNow();
    });
  }

  /** Paints a shape's sample as hard blocks; false when it has none to show. */
  function paint(ctx: Ctx2D, action: ShapeAction, rect: Bounds, alpha: number): boolean {
    const sample = action.mosaic;
    if (!sample) return false;
    const w = rect.x2 - rect.x1;
    const h = rect.y2 - rect.y1;
    if (w < 1 || h < 1) return false;
    if (sample.preview && (w > sample.rect.width * 2 || h > sample.rect.height * 2)) return false;
    const { cols, rows } = mosaicGrid(w, h);
    let t = tiles.get(sample);
    if (!t || t.cols !== cols || t.rows !== rows) {
      const bitmap = api.display.bitmaps.create(cols, rows);
      if (!bitmap) return false;
      bitmap.ctx.imageSmoothingEnabled = true;
      bitmap.ctx.clearRect(0, 0, cols, rows);
      drawBitmap(bitmap.ctx, sample.source, 0, 0, cols, rows);
      t = { bitmap, cols, rows };
      tiles.set(sample, t);
    }
    ctx.save();
    ctx.imageSmoothingEnabled = false;
    ctx.globalAlpha = alpha;
    drawBitmap(ctx, t.bitmap.source, 0, 0, cols, rows, rect.x1, rect.y1, w, h);
    ctx.restore();
    return true;
  }

  /**
   * Mosaic for the selected shapes (each sampled first when it has no sample yet), and for
   * new shapes; "unsupported" when no selected shape could be sampled.
   */
  async function toggleShapeMosaic(): Promise<'mosaic' | 'unsupported' | 'none'> {
    const st = api.state;
    const selected = st.selectedActions.filter((a) => api.isCommitted(a));
    const setDefaults = () => {
      st.shapeFillMode = 'mosaic';
      if (st.shapeFill === 0) st.shapeBorderless = true;
      st.shapeFill = 1;
    };
    if (api.isDrawing() || selected.length === 0) {
      setDefaults();
      return 'mosaic';
    }
    const shapes = selected.filter(isShape);
    if (shapes.length === 0) return 'none';
    const items: ChangeItem<FillState>[] = [];
    let mosaics = 0;
    for (const a of shapes) {
      const before = fillStateOf(a);
      if (!before.mosaic && !(await sampleMosaic(a))) continue;
      api.change(
        a,
        (w) => {
          if (w.tool !== 'rect' && w.tool !== 'ellipse') return;
          w.fillMode = 'mosaic';
          w.fill = 1;
        },
        { keepBounds: true },
      );
      mosaics++;
      const after = fillStateOf(a);
      if (!sameFill(before, after)) items.push({ action: a, before, after });
    }
    setDefaults();
    if (items.length > 0) api.recordChange({ type: 'fill', items });
    api.display.renderNow();
    return mosaics > 0 ? 'mosaic' : 'unsupported';
  }

  return {
    sampleMosaic,
    resampleMosaics,
    scheduleResample,
    preview,
    commit,
    paint,
    toggleShapeMosaic,
    /** A new gesture: previews start at the early pace again. */
    restart(): void {
      gestureStart = api.clock.now();
      lastPreview = -Infinity;
    },
    reset(): void {
      if (nudgeTimer !== null) api.timers.clearTimeout(nudgeTimer);
      nudgeTimer = null;
      nudged = [];
    },
    destroy(): void {
      if (nudgeTimer !== null) api.timers.clearTimeout(nudgeTimer);
      nudgeTimer = null;
      nudged = [];
    },
  };
}

export const sameFill = (a: FillState, b: FillState): boolean =>
  a.fill === b.fill &&
  a.borderless === b.borderless &&
  a.fillMode === b.fillMode &&
  a.mosaic === b.mosaic;

export type MosaicTool = ReturnType<typeof createMosaic>;
