// The drawing store: the one object through which the overlay page reads and changes the
// drawing. Records stay plain objects outside Vue's reactivity; a change counter drives the
// computed flags instead. The tools (tools/*.ts) are built on the store's core and reach it
// only through its narrow tool API.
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
import { DrawingCore } from './core';
import { clampAngleSnapStep, refreshBounds, type Pt } from './geometry';
import {
  findActionAt as findAt,
  findActionsInLasso as findInLasso,
  findActionsInRect as findInRect,
} from './hitTest';
import { isSolidInk } from './layers';
import {
  createStampCounter,
  currentStampKind,
  peekStampLabel,
  resetStampCounter,
  takeNextStampLabel,
  toggleStampKind,
  type Bounds,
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
import { drawnWidth, StrokeController, type SampleInput } from './stroke';
import type { DrawingToolApi, ToolState } from './toolApi';
import { createClipboard } from './tools/clipboard';
import { createEraser } from './tools/eraser';
import { createHistory } from './tools/history';
import { createLaser } from './tools/laser';
import { createMosaic } from './tools/mosaic';
import { createMoves } from './tools/moves';
import { createReshape } from './tools/reshape';
import { createSelection } from './tools/selection';
import { createStyleEdits } from './tools/styleEdits';
import { createTextTool } from './tools/text';

export type { DrawingToolApi } from './toolApi';

type CanvasRef = Readonly<Ref<CanvasLike | null | undefined>>;

export interface DrawingOptions {
  sampleDesktop?: DesktopSampler;
  seams?: EngineSeams;
}

export const stampFontSizeForWidth = fontSizeForWidth;

export interface FoundRecord {
  readonly action: ReadonlyAction;
  readonly index: number;
}

export function useDrawing(
  committedCanvas: CanvasRef,
  liveCanvas: CanvasRef,
  options: DrawingOptions = {},
) {
  const seams = options.seams ?? browserSeams();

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
  const stamps = createStampCounter();

  const state: ToolState = {
    get currentTool() {
      return currentTool.value;
    },
    set currentTool(v) {
      currentTool.value = v;
    },
    get currentColor() {
      return currentColor.value;
    },
    set currentColor(v) {
      currentColor.value = v;
    },
    get lineWidths() {
      return lineWidths.value;
    },
    set lineWidths(v) {
      lineWidths.value = v;
    },
    get shapeDashStyle() {
      return shapeDashStyle.value;
    },
    set shapeDashStyle(v) {
      shapeDashStyle.value = v;
    },
    get shapeFill() {
      return shapeFill.value;
    },
    set shapeFill(v) {
      shapeFill.value = v;
    },
    get shapeBorderless() {
      return shapeBorderless.value;
    },
    set shapeBorderless(v) {
      shapeBorderless.value = v;
    },
    get shapeFillMode() {
      return shapeFillMode.value;
    },
    set shapeFillMode(v) {
      shapeFillMode.value = v;
    },
    get laserMode() {
      return laserMode.value;
    },
    get eraserMode() {
      return eraserMode.value;
    },
    get angleSnapStep() {
      return angleSnapStep.value;
    },
    get selectedActions() {
      return selectedActions.value;
    },
    set selectedActions(v) {
      selectedActions.value = v;
    },
    get marqueeRect() {
      return marqueeRect.value;
    },
    set marqueeRect(v) {
      marqueeRect.value = v;
    },
    get marqueeHits() {
      return marqueeHits.value;
    },
    set marqueeHits(v) {
      marqueeHits.value = v;
    },
    get lassoPath() {
      return lassoPath.value;
    },
    set lassoPath(v) {
      lassoPath.value = v;
    },
    get lassoHits() {
      return lassoHits.value;
    },
    set lassoHits(v) {
      lassoHits.value = v;
    },
    get selectionMode() {
      return selectionMode.value;
    },
    set selectionMode(v) {
      selectionMode.value = v;
    },
  };

  const bump = () => {
    changes.value++;
  };
  const syncCanvases = () => layers.attach(committedCanvas.value ?? null, liveCanvas.value ?? null);
  const core = new DrawingCore(state, seams, { raw: markRaw, bump, syncCanvases });
  const layers = core.layers;
  const api: DrawingToolApi = core;

  // The tools, each on the core alone or on the tools it names.
  const selection = createSelection(api);
  const mosaic = createMosaic(api, options.sampleDesktop);
  const laser = createLaser(api);
  const eraser = createEraser(api, { unselect: selection.unselect });
  const text = createTextTool(api);
  const reshape = createReshape(api, { selection, mosaic });
  const moves = createMoves(api, { selection, mosaic, reshape });
  const edits = createStyleEdits(api, { selection });
  const clipboard = createClipboard(api, { selection, mosaic });
  const history = createHistory(api, { selection, mosaic, laser, moves, hardReset });
  selection.setHandleSource(reshape.handles);
  layers.hooks = {
    paintLaser: (ctx, now) => laser.paint(ctx, now),
    paintDecorations: (ctx) => selection.paintDecorations(ctx),
  };
  layers.paintMosaic = (ctx, action, rect, alpha) => mosaic.paint(ctx, action, rect, alpha);

  const canUndo = computed(() => (changes.value, core.undoStack.length > 0));
  const canRedo = computed(() => (changes.value, core.redoStack.length > 0));
  const canClear = computed(() => (changes.value, core.list.length > 0 || laser.hasTrails()));

  const isShape = (tool: string) => tool === 'rect' || tool === 'ellipse';

  const stroke = new StrokeController({
    style: {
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
    },
    now: () => seams.clock.now(),
    viewport: () => seams.viewport(),
    tools: { laser: laser.hooks, eraser: eraser.hooks },
    setTimeout: (fn, ms) => seams.timers.setTimeout(fn, ms),
    clearTimeout: (h) => seams.timers.clearTimeout(h),
    onStart(rec) {
      // Records never become reactive proxies, wherever the page keeps them.
      markRaw(rec);
      syncCanvases();
      isDrawing.value = true;
      if (core.redoStack.length) {
        core.redoStack.length = 0;
        bump();
      }
      mosaic.restart();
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
      if (isShape(rec.tool) && 'fillMode' in rec && rec.fillMode === 'mosaic') mosaic.preview(rec);
      layers.markLive();
      layers.requestRender();
    },
    onLocked() {
      layers.livePen.drop();
      layers.markLive();
      layers.renderNow();
    },
    onCommit(rec) {
      core.appendRecord(rec);
      if (isShape(rec.tool) && 'fillMode' in rec && rec.fillMode === 'mosaic') mosaic.commit(rec);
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
  core.stroke = stroke;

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
      // A new width is a new eraser stroke from here; in object mode the first part is its own step.
      const from = point ?? (rec.points[rec.points.length - 1] as InkPoint);
      const pointerType = rec.pointerType;
      stroke.endDraw();
      stroke.startDraw({ x: from.x, y: from.y, pointerType });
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
    core.commitRecord(rec);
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
    return {
      canvas: layers.committedCanvas,
      bitmaps: seams.bitmaps,
      paintOverlay: laser.hasTrails()
        ? (ctx: Ctx2D) => {
            ctx.setTransform(scale, 0, 0, scale, 0, 0);
            laser.paintTrails(ctx, seams.clock.now());
          }
        : undefined,
    };
  }

  /** Drops the drawing, its history and every gesture; not undoable. */
  function hardReset() {
    stroke.cancelDraw();
    core.clearAll();
    for (const tool of [laser, eraser, selection, reshape, moves, mosaic, clipboard]) tool.reset();
    layers.livePen.clear();
    bump();
    redrawAll();
  }

  function destroy() {
    stroke.destroy();
    laser.destroy();
    mosaic.destroy();
    eraser.reset();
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
      if (laserMode.value === mode) return;
      laserMode.value = mode;
      laser.setMode();
    },
    setReverseArrowDirection: (on: boolean) => {
      reverseArrow.value = on;
    },
    setInkTaper,
    setShapeDashStyle,
    setShapeFill,
    setShapeBorderless,
    setShapeFillMode,
    toggleShapeMosaic: () => mosaic.toggleShapeMosaic(),
    sampleMosaic: mosaic.sampleMosaic,
    resampleMosaics: mosaic.resampleMosaics,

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
      findAt(core.list, core.grid, point, tolerance, fillCounts),
    findActionsInRect: (rect: Bounds): readonly ReadonlyAction[] => findInRect(core.list, rect),
    findActionsInLasso: (points: readonly Pt[]): readonly ReadonlyAction[] =>
      findInLasso(core.list, points),

    // Selection and editing.
    clearSelection: selection.clearSelection,
    setSelection: selection.setSelection,
    setSelectionHover: selection.setSelectionHover,
    pushSelectionUndo: selection.pushSelectionUndo,
    selectAll: selection.selectAll,
    areAllActionsSelected: selection.areAllActionsSelected,
    toggleSelectAll: selection.toggleSelectAll,
    toggleInSelection: selection.toggleInSelection,
    isActionSelected: selection.isActionSelected,
    findSelectedActionAt: selection.findSelectedActionAt,
    isPointInsideSelectionGroup: selection.isPointInsideSelectionGroup,
    setMarqueeRect: selection.setMarqueeRect,
    setLassoPath: selection.setLassoPath,
    setLassoHits: selection.setLassoHits,
    setSelectionMode: selection.setSelectionMode,
    cycleSelectionMode: selection.cycleSelectionMode,
    beginDrag: moves.beginDrag,
    beginDragMany: moves.beginDragMany,
    updateDragOffset: moves.updateDragOffset,
    endDrag: moves.endDrag,
    cancelDrag: moves.cancelDrag,
    nudgeSelected: moves.nudgeSelected,
    removeSelected: moves.removeSelected,
    removeAction: moves.removeAction,
    ...edits,

    // Reshaping.
    findReshapeHandleAt: reshape.findReshapeHandleAt,
    findGroupReshapeHandleAt: reshape.findGroupReshapeHandleAt,
    beginReshape: reshape.beginReshape,
    beginGroupReshape: reshape.beginGroupReshape,
    updateReshape: reshape.updateReshape,
    endReshape: reshape.endReshape,
    cancelReshape: moves.cancelDrag,

    addTextAction: text.addTextAction,
    addStampAction,
    currentStampKind: () => currentStampKind(stamps),
    toggleStampKind: () => toggleStampKind(stamps),
    peekStampLabel: () => peekStampLabel(stamps),
    takeNextStampLabel: () => takeNextStampLabel(stamps),
    resetStampCounter: () => resetStampCounter(stamps),

    // History and the internal clipboard.
    undo: history.undo,
    redo: history.redo,
    clearAll: history.clearAll,
    copySelection: clipboard.copySelection,
    pasteClipboard: clipboard.pasteClipboard,
    hasCopiedActions: clipboard.hasCopiedActions,
    hardReset,
    stashScene: history.stashScene,
    restoreScene: history.restoreScene,

    exportCaptureInkLayer: (background?: string): CaptureInkLayer | null =>
      withExportSource((source) => exportInk(source, background)),
    exportAsDataURL: (background?: string, underlay?: UnderlayImage | null) =>
      withExportSource((source) => exportDataURL(source, background, underlay)),
    redrawAll,
    destroy,

    tools: api,
  };
}

export type DrawingStore = ReturnType<typeof useDrawing>;
