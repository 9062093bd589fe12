// The drawing's one writer: the committed list, the two history stacks, the spatial index
// and the canvases, offered to the tools as the narrow API of toolApi.ts.
import { refreshBounds } from './geometry';
import { Layers } from './layers';
import type { Bounds, DrawingAction, HistoryEntry, ReadonlyAction } from './model';
import { measureWithContext, type EngineSeams } from './seams';
import { ActionGrid } from './spatialIndex';
import type { StrokeController } from './stroke';
import type { ChangeOptions, DrawingDisplay, DrawingToolApi, ToolState } from './toolApi';

export interface CoreHooks {
  /** Keeps records out of the page framework's reactivity. */
  raw<T extends object>(value: T): T;
  /** Raises the change counter the store's flags follow. */
  bump(): void;
  /** Picks up the page's current canvases. */
  syncCanvases(): void;
}

/** The store's records are its own objects; the tools see them read-only. */
const own = (record: ReadonlyAction): DrawingAction => record as DrawingAction;

export class DrawingCore implements DrawingToolApi {
  readonly list: DrawingAction[] = [];
  readonly undoStack: HistoryEntry[] = [];
  readonly redoStack: HistoryEntry[] = [];
  readonly grid: ActionGrid;
  readonly layers: Layers;
  readonly display: DrawingDisplay;
  /** Set by the store once the stroke controller exists. */
  stroke: StrokeController | null = null;

  constructor(
    readonly state: ToolState,
    private readonly seams: EngineSeams,
    private readonly hooks: CoreHooks,
  ) {
    this.grid = new ActionGrid(() => this.list);
    this.layers = new Layers(seams, () => this.list);
    this.display = this.makeDisplay();
  }

  get clock() {
    return this.seams.clock;
  }

  get timers() {
    return this.seams.timers;
  }

  records(): readonly ReadonlyAction[] {
    return this.list;
  }

  undoEntries(): readonly HistoryEntry[] {
    return this.undoStack;
  }

  redoEntries(): readonly HistoryEntry[] {
    return this.redoStack;
  }

  indexOf(record: ReadonlyAction): number {
    const i = this.grid.indexOf(own(record));
    return i >= 0 && this.list[i] === record ? i : -1;
  }

  isCommitted(record: ReadonlyAction): boolean {
    return this.indexOf(record) >= 0;
  }

  zOf(record: ReadonlyAction): number {
    return this.grid.zOf(own(record));
  }

  candidatesIn(bounds: Bounds): readonly ReadonlyAction[] {
    return this.grid.candidatesIn(bounds).map((c) => c.action);
  }

  liveRecord(): ReadonlyAction | null {
    const s = this.stroke;
    return s && s.isDrawing ? s.live : null;
  }

  isDrawing(): boolean {
    return this.stroke?.isDrawing === true;
  }

  change(
    record: ReadonlyAction,
    edit: (writable: DrawingAction) => void,
    options: ChangeOptions = {},
  ): void {
    const w = own(record);
    const committed = this.isCommitted(w);
    edit(w);
    this.layers.outlines.drop(w);
    if (!options.keepBounds) refreshBounds(w);
    if (!committed) return;
    this.grid.reindex(w);
    if (!this.layers.moving.includes(w)) this.layers.invalidateCommitted();
  }

  insert(record: ReadonlyAction, index: number): number {
    const w = this.hooks.raw(own(record));
    const i = Math.max(
      0,
      Math.min(Number.isFinite(index) ? index : this.list.length, this.list.length),
    );
    if (i === this.list.length) {
      this.list.push(w);
      this.grid.insert(w);
      this.hooks.syncCanvases();
      this.layers.appendCommitted(w);
    } else {
      this.list.splice(i, 0, w);
      // Stacking stamps follow the list order; an insertion below the top renumbers them.
      this.grid.markStale();
      this.layers.invalidateCommitted();
    }
    return i;
  }

  remove(record: ReadonlyAction): number {
    const i = this.list.lastIndexOf(own(record));
    if (i < 0) return -1;
    this.list.splice(i, 1);
    this.grid.remove(own(record));
    this.layers.invalidateCommitted();
    return i;
  }

  bringToFront(records: readonly ReadonlyAction[]): void {
    const set = new Set<ReadonlyAction>(records);
    const moved = this.list.filter((a) => set.has(a));
    if (moved.length === 0) return;
    const rest = this.list.filter((a) => !set.has(a));
    this.list.length = 0;
    this.list.push(...rest, ...moved);
    for (const a of moved) this.grid.reindex(a, true);
    this.grid.markMapDirty();
    this.layers.invalidateCommitted();
  }

  replaceAll(records: readonly ReadonlyAction[], undo: HistoryEntry[], redo: HistoryEntry[]): void {
    this.list.length = 0;
    this.list.push(...records.map((r) => this.hooks.raw(own(r))));
    this.undoStack.length = 0;
    this.undoStack.push(...undo);
    this.redoStack.length = 0;
    this.redoStack.push(...redo);
    this.grid.markStale();
    this.layers.invalidateCommitted();
    this.hooks.bump();
  }

  clearAll(keepRedo = false): void {
    this.list.length = 0;
    this.undoStack.length = 0;
    if (!keepRedo) this.redoStack.length = 0;
    this.grid.resetEmpty();
    this.layers.invalidateCommitted();
    this.hooks.bump();
  }

  commitRecord(record: DrawingAction): void {
    this.appendRecord(record);
    this.layers.markLive();
    this.layers.renderNow();
  }

  /** The same without the repaint, for callers that repaint anyway. */
  appendRecord(record: DrawingAction): void {
    this.hooks.raw(record);
    this.hooks.syncCanvases();
    this.layers.ensureCommittedBitmap();
    this.layers.appendCommitted(record);
    this.list.push(record);
    this.grid.insert(record);
    this.recordChange({ type: 'add', action: record });
  }

  recordChange(entry: HistoryEntry): void {
    this.undoStack.push(this.hooks.raw(entry));
    this.redoStack.length = 0;
    this.hooks.bump();
  }

  takeUndo(): HistoryEntry | undefined {
    return this.take(this.undoStack);
  }

  takeRedo(): HistoryEntry | undefined {
    return this.take(this.redoStack);
  }

  putUndo(entry: HistoryEntry): void {
    this.put(this.undoStack, entry);
  }

  putRedo(entry: HistoryEntry): void {
    this.put(this.redoStack, entry);
  }

  changed(): void {
    this.hooks.bump();
  }

  cancelStroke(): void {
    this.stroke?.cancelDraw();
  }

  redrawAll(): void {
    this.hooks.syncCanvases();
    this.layers.invalidateCommitted();
    if (this.stroke?.live && this.layers.livePen.ready) this.layers.livePen.resize();
    this.layers.markLive();
    this.layers.renderNow();
  }

  private take(stack: HistoryEntry[]): HistoryEntry | undefined {
    const entry = stack.pop();
    if (entry) this.hooks.bump();
    return entry;
  }

  private put(stack: HistoryEntry[], entry: HistoryEntry): void {
    stack.push(this.hooks.raw(entry));
    this.hooks.bump();
  }

  private makeDisplay(): DrawingDisplay {
    const layers = this.layers;
    const seams = this.seams;
    const hooks = this.hooks;
    return {
      invalidateCommitted: () => layers.invalidateCommitted(),
      markCommittedDirty: () => {
        layers.committedDirty = true;
      },
      requestRender: () => {
        layers.markLive();
        layers.requestRender();
      },
      renderNow: () => {
        layers.markLive();
        layers.renderNow();
      },
      beginMove: (records, snapshot) => {
        hooks.syncCanvases();
        const moving = records.map(own);
        layers.moving = moving;
        layers.dragOffset = { x: 0, y: 0 };
        layers.dropDragSnapshot();
        layers.dragSnapshot =
          snapshot && layers.liveCanvas ? layers.buildDragSnapshot(moving) : null;
        layers.invalidateCommitted();
        layers.markLive();
      },
      setMoveOffset: (dx, dy) => {
        layers.dragOffset = { x: dx, y: dy };
        layers.markLive();
        layers.requestRender();
      },
      moveOffset: () => ({ ...layers.dragOffset }),
      moving: () => layers.moving,
      endMove: () => {
        if (layers.moving.length === 0 && !layers.dragSnapshot) return;
        layers.moving = [];
        layers.dropDragSnapshot();
        layers.dragOffset = { x: 0, y: 0 };
        layers.invalidateCommitted();
        layers.markLive();
      },
      canvasScale: () => layers.canvasScale(),
      liveSize: () => {
        hooks.syncCanvases();
        const c = layers.liveCanvas;
        return c ? { width: c.width, height: c.height } : null;
      },
      bitmaps: seams.bitmaps,
      renderEnv: () => layers.env(),
      measureText: (font, text) => {
        hooks.syncCanvases();
        const ctx = layers.liveCtx;
        if (!ctx) return null;
        return seams.measureText?.(font, text) ?? measureWithContext(ctx, font, text);
      },
    };
  }
}
