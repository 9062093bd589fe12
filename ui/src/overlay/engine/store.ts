// The drawing store: the one object through which the overlay page reads and changes the
// drawing. Records stay plain objects outside Vue's reactivity; a change counter drives the
// computed flags instead.
import { computed, markRaw, ref, shallowRef, type Ref } from 'vue';
import {
  DEFAULT_LINE_WIDTH,
  fontSizeForWidth,
  isDashCapable,
  normalizeDash,
  normalizeFill,
  normalizeLineWidths,
  normalizeWidthValue,
  widthFamilyOf,
  type DashStyle,
  type LineWidths,
  type ToolId,
} from '../../shared/toolModel';
import { clampAngleSnapStep, refreshBounds, type Pt } from './geometry';
import {
  findActionAt as findAt,
  findActionsInLasso as findInLasso,
  findActionsInRect as findInRect,
} from './hitTest';
import { isSolidInk, Layers, type LiveHooks, type PaintedBox } from './layers';
import {
  createStampCounter,
  currentStampKind,
  peekStampLabel,
  resetStampCounter,
  takeNextStampLabel,
  toggleStampKind,
  type Bounds,
  type DrawingAction,
  type HistoryEntry,
  type InkPoint,
  type ReadonlyAction,
  type StampAction,
} from './model';
import {
  exportAsDataURL as exportDataURL,
  exportCaptureInkLayer as exportInk,
  type CaptureInkLayer,
  type UnderlayImage,
} from './export';
import {
  browserSeams,
  type CanvasLike,
  type Ctx2D,
  type DesktopSampler,
  type EngineSeams,
} from './seams';
import { ActionGrid } from './spatialIndex';
import { drawnWidth, StrokeController, type SampleInput, type StrokeToolHooks } from './stroke';

type CanvasRef = Readonly<Ref<CanvasLike | null | undefined>>;

/** Tools built on top of the store hook in here (laser trails, erasers, mosaic sampling). */
export interface DrawingExtensions {
  laser?: StrokeToolHooks & {
    paint?(ctx: Ctx2D, now: number): PaintedBox;
    hasTrails?(): boolean;
    setMode?(mode: string): void;
    destroy?(): void;
  };
  eraser?: StrokeToolHooks & {
    /** A width change mid-gesture: end this eraser stroke and start anew at the point. */
    restart?(record: DrawingAction, point: Pt | null): void;
  };
  mosaic?: {
    preview?(record: DrawingAction): void;
    commit?(record: DrawingAction): void;
  };
  decorations?: LiveHooks['paintDecorations'];
}

export interface DrawingOptions {
  sampleDesktop?: DesktopSampler;
  seams?: EngineSeams;
  extensions?: DrawingExtensions;
}

export const stampFontSizeForWidth = fontSizeForWidth;

export interface FoundRecord {
  readonly action: ReadonlyAction;
  readonly index: number;
}

/**
 * What the tools built on the store may do. The store stays the one writer of records and
 * history: a tool reads them and hands its changes over through these calls.
 */
export interface DrawingToolApi {
  /** The committed records, bottom first. */
  records(): readonly ReadonlyAction[];
  undoEntries(): readonly HistoryEntry[];
  redoEntries(): readonly HistoryEntry[];
  /** Puts a finished record on top of the drawing as one undo step. */
  commitRecord(record: DrawingAction): void;
  /** A new change: one undo step; whatever could be redone is gone. */
  recordChange(entry: HistoryEntry): void;
  /** Moves history entries between the stacks (undo and redo). */
  takeUndo(): HistoryEntry | undefined;
  takeRedo(): HistoryEntry | undefined;
  putUndo(entry: HistoryEntry): void;
  putRedo(entry: HistoryEntry): void;
  /** Repaints everything from the records. */
  redrawAll(): void;
}

export function useDrawing(
  committedCanvas: CanvasRef,
  liveCanvas: CanvasRef,
  options: DrawingOptions = {},
) {
  const seams = options.seams ?? browserSeams();
  const ext: DrawingExtensions = options.extensions ?? {};

  const currentTool = ref<ToolId>('pen');
  const currentColor = ref('#FF0000');
  const lineWidths = ref<LineWidths>({
    stroke: DEFAULT_LINE_WIDTH,
    highlighter: DEFAULT_LINE_WIDTH,
    eraser: DEFAULT_LINE_WIDTH,
    text: DEFAULT_LINE_WIDTH,
  });
  const angleSnapStep = ref(15);
  const eraserMode = ref<string>('stroke');
  const laserMode = ref<string>('trail');
  const shapeDashStyle = ref<DashStyle>('solid');
  const shapeFill = ref(0);
  const shapeBorderless = ref(false);
  const shapeFillMode = ref<'color' | 'mosaic'>('color');
  const isDrawing = ref(false);
  const selectedActions = shallowRef<readonly ReadonlyAction[]>([]);
  const marqueeRect = shallowRef<Bounds | null>(null);
  const marqueeHits = shallowRef<readonly ReadonlyAction[]>([]);
  const lassoPath = shallowRef<Pt[] | null>(null);
  const lassoHits = shallowRef<readonly ReadonlyAction[]>([]);
  const selectionMode = ref<'rect' | 'lasso'>('rect');
  const reverseArrow = ref(false);
  const changes = ref(0);

  const actions: DrawingAction[] = [];
  const undoStack: HistoryEntry[] = [];
  const redoStack: HistoryEntry[] = [];
  const stamps = createStampCounter();
  const grid = new ActionGrid(() => actions);
  const layers = new Layers(seams, () => actions);
  layers.hooks = {
    paintLaser: ext.laser?.paint ? (ctx, now) => ext.laser?.paint?.(ctx, now) : undefined,
    paintDecorations: ext.decorations,
  };

  const bump = () => {
    changes.value++;
  };
  const canUndo = computed(() => (changes.value, undoStack.length > 0));
  const canRedo = computed(() => (changes.value, redoStack.length > 0));
  const canClear = computed(
    () => (changes.value, actions.length > 0 || ext.laser?.hasTrails?.() === true),
  );

  const syncCanvases = () => layers.attach(committedCanvas.value ?? null, liveCanvas.value ?? null);

  const pushEntry = (entry: HistoryEntry) => {
    undoStack.push(markRaw(entry));
    redoStack.length = 0;
    bump();
  };

  /** Puts a finished record on top of the committed drawing as one undo step. */
  const commitRecord = (record: DrawingAction) => {
    markRaw(record);
    syncCanvases();
    layers.ensureCommittedBitmap();
    layers.appendCommitted(record);
    actions.push(record);
    grid.insert(record);
    pushEntry({ type: 'add', action: record });
  };

  const style = {
    get tool() {
      return currentTool.value;
    },
    get color() {
      return currentColor.value;
    },
    get lineWidths() {
      return lineWidths.value;
    },
    get dash() {
      return shapeDashStyle.value;
    },
    get fill() {
      return shapeFill.value;
    },
    get fillMode() {
      return shapeFillMode.value;
    },
    get borderless() {
      return shapeBorderless.value;
    },
    get angleSnapStep() {
      return angleSnapStep.value;
    },
    get reverseArrow() {
      return reverseArrow.value;
    },
    get eraserMode() {
      return eraserMode.value;
    },
  };

  const stroke = new StrokeController({
    style,
    now: () => seams.clock.now(),
    viewport: () => seams.viewport(),
    tools: { laser: ext.laser, eraser: ext.eraser },
    setTimeout: (fn, ms) => seams.timers.setTimeout(fn, ms),
    clearTimeout: (h) => seams.timers.clearTimeout(h),
    onStart(rec) {
      // Records never become reactive proxies, wherever the page keeps them.
      markRaw(rec);
      syncCanvases();
      isDrawing.value = true;
      if (redoStack.length) {
        redoStack.length = 0;
        bump();
      }
      layers.liveRecord = rec;
      if (isSolidInk(rec)) {
        layers.livePen.prepare(rec);
        layers.livePen.rebuild();
      }
      if (rec.tool === 'eraser' && eraserMode.value !== 'object') {
        layers.strokeEraser = rec;
        layers.committedDirty = true;
      }
      layers.markLive();
      layers.requestRender();
    },
    onSamples(rec, keptAny) {
      if (keptAny && isSolidInk(rec)) layers.livePen.needsRebuild = true;
      if (rec.tool === 'eraser' && layers.strokeEraser === rec) layers.committedDirty = true;
      if ((rec.tool === 'rect' || rec.tool === 'ellipse') && rec.fillMode === 'mosaic')
        ext.mosaic?.preview?.(rec);
      layers.markLive();
      layers.requestRender();
    },
    onLocked() {
      layers.livePen.drop();
      layers.markLive();
      layers.renderNow();
    },
    onCommit(rec) {
      commitRecord(rec);
      if ((rec.tool === 'rect' || rec.tool === 'ellipse') && rec.fillMode === 'mosaic')
        ext.mosaic?.commit?.(rec);
    },
    onEnd(rec) {
      isDrawing.value = false;
      layers.livePen.clear();
      layers.liveRecord = null;
      if (rec?.tool === 'eraser' || layers.strokeEraser) {
        layers.strokeEraser = null;
        layers.committedDirty = true;
      }
      layers.markLive();
      layers.committedDirty = true;
      bump();
      layers.renderNow();
    },
  });

  function setLineWidths(widths: Partial<LineWidths>) {
    lineWidths.value = normalizeLineWidths(widths);
  }

  function setLineWidth(width: number, point?: Pt) {
    const family = widthFamilyOf(currentTool.value);
    lineWidths.value = { ...lineWidths.value, [family]: normalizeWidthValue(width) };
    const rec = stroke.live;
    if (!stroke.isDrawing || !rec) return;
    const w = drawnWidth(rec.tool, lineWidths.value);
    if (rec.lineWidth === w) return;
    if (rec.tool === 'eraser') {
      ext.eraser?.restart?.(rec, point ?? (rec.points[rec.points.length - 1] as InkPoint) ?? null);
    } else if (rec.tool === 'pen' || rec.tool === 'highlighter' || rec.tool === 'laser') {
      rec.lineWidth = w;
      if (isSolidInk(rec)) layers.livePen.needsRebuild = true;
      layers.markLive();
      layers.requestRender();
    }
  }

  const lineWidth = computed({
    get: () => lineWidths.value[widthFamilyOf(currentTool.value)],
    set: (v: number) => setLineWidth(v),
  });

  function setShapeDashStyle(value: unknown) {
    const dash = normalizeDash(value);
    shapeDashStyle.value = dash;
    const rec = stroke.live;
    if (!rec || !isDashCapable(rec.tool)) return;
    const r = rec as { dashStyle?: Exclude<DashStyle, 'solid'> };
    const wasSolid = isSolidInk(rec);
    if (dash === 'solid') delete r.dashStyle;
    else r.dashStyle = dash;
    if (rec.tool === 'pen') {
      if (wasSolid && !isSolidInk(rec)) layers.livePen.drop();
      else if (!wasSolid && isSolidInk(rec)) {
        layers.livePen.prepare(rec);
        layers.livePen.rebuild();
      }
    }
    layers.markLive();
    layers.requestRender();
  }

  function applyLiveFill() {
    const rec = stroke.live;
    if (!rec || (rec.tool !== 'rect' && rec.tool !== 'ellipse')) return;
    const level = normalizeFill(shapeFill.value);
    if (level > 0) rec.fill = level as 0.25 | 0.5 | 0.75 | 1;
    else delete rec.fill;
    if (shapeFillMode.value === 'mosaic' && level > 0) rec.fillMode = 'mosaic';
    else {
      delete rec.fillMode;
      delete rec.mosaic;
    }
    if (shapeBorderless.value && level > 0) rec.borderless = true;
    else delete rec.borderless;
    layers.markLive();
    layers.requestRender();
  }

  function setShapeFill(level: unknown) {
    const before = shapeFill.value;
    const next = normalizeFill(level);
    shapeFill.value = next;
    shapeFillMode.value = 'color';
    if (next === 0) shapeBorderless.value = false;
    else if (before === 0) shapeBorderless.value = true;
    applyLiveFill();
  }

  function setShapeBorderless(on: boolean): boolean {
    if (on && shapeFill.value === 0) return false;
    shapeBorderless.value = on;
    applyLiveFill();
    return true;
  }

  function setShapeFillMode(mode: 'color' | 'mosaic') {
    shapeFillMode.value = mode;
    if (mode === 'mosaic' && shapeFill.value < 1) {
      if (shapeFill.value === 0) shapeBorderless.value = true;
      shapeFill.value = 1;
    }
    applyLiveFill();
  }

  function setInkTaper(on: boolean) {
    if (layers.taper === on) return;
    layers.taper = on;
    layers.outlines.clear();
    layers.invalidateCommitted();
    if (isSolidInk(stroke.live)) layers.livePen.resize();
    layers.markLive();
    layers.renderNow();
  }

  function redrawAll() {
    syncCanvases();
    layers.invalidateCommitted();
    if (isSolidInk(stroke.live)) layers.livePen.resize();
    layers.markLive();
    layers.renderNow();
  }

  function addStampAction(label: string, x: number, y: number, fontSize?: number, color?: string) {
    const rec: StampAction = markRaw({
      tool: 'stamp',
      color: color ?? currentColor.value,
      lineWidth: lineWidths.value.text,
      opacity: 1,
      points: [{ x, y }],
      text: label,
      fontSize: fontSize ?? fontSizeForWidth(lineWidths.value.text),
    });
    refreshBounds(rec);
    commitRecord(rec);
    layers.renderNow();
  }

  /** Runs an export over the committed display without the stroke being drawn. */
  function withExportSource<T>(run: (source: ReturnType<typeof exportSource>) => T): T {
    syncCanvases();
    const hideLive = layers.livePen.paintsOnDisplay;
    if (layers.committedDirty || hideLive) layers.paintCommittedDisplay(false);
    try {
      return run(exportSource());
    } finally {
      if (hideLive) {
        layers.committedDirty = true;
        layers.requestRender();
      }
    }
  }

  function exportSource() {
    const scale = layers.canvasScale();
    const paint = ext.laser?.paint;
    return {
      canvas: layers.committedCanvas,
      bitmaps: seams.bitmaps,
      paintOverlay: paint
        ? (ctx: Ctx2D) => {
            ctx.setTransform(scale, 0, 0, scale, 0, 0);
            paint(ctx, seams.clock.now());
          }
        : undefined,
    };
  }

  const tools: DrawingToolApi = markRaw({
    records: () => actions,
    undoEntries: () => undoStack,
    redoEntries: () => redoStack,
    commitRecord: (record: DrawingAction) => {
      commitRecord(record);
      layers.renderNow();
    },
    recordChange: pushEntry,
    takeUndo: () => take(undoStack),
    takeRedo: () => take(redoStack),
    putUndo: (entry: HistoryEntry) => put(undoStack, entry),
    putRedo: (entry: HistoryEntry) => put(redoStack, entry),
    redrawAll,
  });

  function take(stack: HistoryEntry[]): HistoryEntry | undefined {
    const entry = stack.pop();
    if (entry) bump();
    return entry;
  }

  function put(stack: HistoryEntry[], entry: HistoryEntry): void {
    stack.push(markRaw(entry));
    bump();
  }

  /** Drops the drawing, its history and every gesture; not undoable. */
  function hardReset() {
    stroke.cancelDraw();
    actions.length = 0;
    undoStack.length = 0;
    redoStack.length = 0;
    grid.resetEmpty();
    selectedActions.value = [];
    marqueeRect.value = null;
    marqueeHits.value = [];
    lassoPath.value = null;
    lassoHits.value = [];
    layers.livePen.clear();
    bump();
    redrawAll();
  }

  /** Clears the drawing as one undo step that keeps the history from before it. */
  function clearAll() {
    if (actions.length === 0) return;
    stroke.cancelDraw();
    const entry: HistoryEntry = {
      type: 'clear',
      actions: [...actions],
      prevUndoStack: [...undoStack],
    };
    actions.length = 0;
    undoStack.length = 0;
    grid.resetEmpty();
    selectedActions.value = [];
    marqueeRect.value = null;
    marqueeHits.value = [];
    lassoPath.value = null;
    lassoHits.value = [];
    pushEntry(entry);
    redrawAll();
  }

  function destroy() {
    stroke.destroy();
    ext.laser?.destroy?.();
    layers.destroy();
  }

  return {
    currentTool,
    currentColor,
    lineWidth,
    lineWidths,
    angleSnapStep,
    eraserMode,
    laserMode,
    shapeDashStyle,
    shapeFill,
    shapeBorderless,
    shapeFillMode,
    isDrawing,
    selectedActions,
    marqueeRect,
    marqueeHits,
    lassoPath,
    lassoHits,
    selectionMode,
    canUndo,
    canRedo,
    canClear,

    setLineWidths,
    setLineWidth,
    setAngleSnapStep: (deg: number) => {
      angleSnapStep.value = clampAngleSnapStep(deg);
    },
    setEraserMode: (mode: string) => {
      eraserMode.value = mode;
    },
    setLaserMode: (mode: string) => {
      if (laserMode.value !== mode) ext.laser?.setMode?.(mode);
      laserMode.value = mode;
    },
    setSelectionMode: (mode: 'rect' | 'lasso') => {
      selectionMode.value = mode;
    },
    setReverseArrowDirection: (on: boolean) => {
      reverseArrow.value = on;
    },
    setInkTaper,
    setShapeDashStyle,
    setShapeFill,
    setShapeBorderless,
    setShapeFillMode,

    startDraw: (sample: SampleInput) => stroke.startDraw(sample),
    draw: (sample: SampleInput, constrain = false) => stroke.draw(sample, constrain),
    drawBatch: (samples: readonly SampleInput[], constrain = false) =>
      stroke.drawBatch(samples, constrain),
    endDraw: () => stroke.endDraw(),
    cancelDraw: () => stroke.cancelDraw(),
    isStrokeLineLocked: () => stroke.isDrawing && stroke.locked,
    getActiveStrokeLineWidth: () => stroke.live?.lineWidth ?? null,
    getActiveStrokePointerType: () => stroke.live?.pointerType ?? null,
    getActiveStrokeFirstPoint: (): InkPoint | null => {
      const p = stroke.live?.points[0];
      if (!p) return null;
      return p.t === undefined ? { x: p.x, y: p.y } : { x: p.x, y: p.y, t: p.t };
    },
    getActiveStrokePointCount: () => stroke.live?.points.length ?? 0,
    /** Finished stretches of the live pen stroke baked into its bitmap so far. */
    getLiveChunksBaked: () => layers.livePen.chunksBaked,
    getStrokeSamplingStats: () => {
      const v = seams.viewport();
      return {
        minDistSq: stroke.strokeEraserThreshold(),
        viewport: { w: v.width, h: v.height, dpr: v.dpr },
      };
    },

    findActionAt: (point: Pt, tolerance = 0, fillCounts = true): FoundRecord | null =>
      findAt(actions, grid, point, tolerance, fillCounts),
    findActionsInRect: (rect: Bounds): readonly ReadonlyAction[] => findInRect(actions, rect),
    findActionsInLasso: (points: readonly Pt[]): readonly ReadonlyAction[] =>
      findInLasso(actions, points),

    addStampAction,
    currentStampKind: () => currentStampKind(stamps),
    toggleStampKind: () => toggleStampKind(stamps),
    peekStampLabel: () => peekStampLabel(stamps),
    takeNextStampLabel: () => takeNextStampLabel(stamps),
    resetStampCounter: () => resetStampCounter(stamps),
    exportCaptureInkLayer: (background?: string): CaptureInkLayer | null =>
      withExportSource((source) => exportInk(source, background)),
    exportAsDataURL: (background?: string, underlay?: UnderlayImage | null) =>
      withExportSource((source) => exportDataURL(source, background, underlay)),
    redrawAll,
    hardReset,
    clearAll,
    destroy,

    tools,
  };
}

export type DrawingStore = ReturnType<typeof useDrawing>;
