// What the tools built on the drawing store (laser, eraser, mosaic, text, selection, moves,
// reshaping, history, the internal clipboard) may do. The store stays the one writer of
// records and history: a tool reads them and hands its changes over through these calls.
import type { DashStyle, LineWidths, ToolId } from '../../shared/toolModel';
import type { Pt } from './geometry';
import type { Bounds, DrawingAction, HistoryEntry, ReadonlyAction } from './model';
import type { RenderEnv } from './render';
import type { BitmapFactory, Clock, Ctx2D, TextMeasurement, Timers } from './seams';

/** The store's observable state, read and written as plain properties. */
export interface ToolState {
  currentTool: ToolId;
  currentColor: string;
  lineWidths: LineWidths;
  shapeDashStyle: DashStyle;
  shapeFill: number;
  shapeBorderless: boolean;
  shapeFillMode: 'color' | 'mosaic';
  readonly laserMode: string;
  readonly eraserMode: string;
  readonly angleSnapStep: number;
  selectedActions: readonly ReadonlyAction[];
  marqueeRect: Bounds | null;
  marqueeHits: readonly ReadonlyAction[];
  lassoPath: Pt[] | null;
  lassoHits: readonly ReadonlyAction[];
  selectionMode: 'rect' | 'lasso';
}

export interface ChangeOptions {
  /** The edit set the bounds and hit caches itself (a restored snapshot), or has none to set. */
  keepBounds?: boolean;
}

/** The two canvases as the tools see them. */
export interface DrawingDisplay {
  /** The committed bitmap is painted afresh at the next render. */
  invalidateCommitted(): void;
  /** The committed display is repainted from its bitmap at the next render. */
  markCommittedDirty(): void;
  /** The live display is repainted at the next frame. */
  requestRender(): void;
  /** Everything dirty, the live display included, is repainted at once. */
  renderNow(): void;
  /** Records that follow the pointer: left out of the committed bitmap, painted live. */
  beginMove(records: readonly ReadonlyAction[], snapshot: boolean): void;
  setMoveOffset(dx: number, dy: number): void;
  moveOffset(): Pt;
  moving(): readonly ReadonlyAction[];
  endMove(): void;
  canvasScale(): number;
  /** The live canvas's bitmap size, or null without one. */
  liveSize(): { width: number; height: number } | null;
  readonly bitmaps: BitmapFactory;
  renderEnv(): RenderEnv;
  /** Measures in a CSS font; null when the live canvas has no drawing context. */
  measureText(font: string, text: string): TextMeasurement | null;
}

export interface DrawingToolApi {
  readonly state: ToolState;
  readonly display: DrawingDisplay;
  readonly clock: Clock;
  readonly timers: Timers;

  /** The committed records, bottom first. */
  records(): readonly ReadonlyAction[];
  undoEntries(): readonly HistoryEntry[];
  redoEntries(): readonly HistoryEntry[];
  /** The committed index of a record, or -1. */
  indexOf(record: ReadonlyAction): number;
  isCommitted(record: ReadonlyAction): boolean;
  /** The record's stacking stamp in the spatial index (higher is nearer the top). */
  zOf(record: ReadonlyAction): number;
  /** Committed records whose cells the bounds cover, and the oversize ones, top-most first. */
  candidatesIn(bounds: Bounds): readonly ReadonlyAction[];
  /** The stroke being drawn, if any. */
  liveRecord(): ReadonlyAction | null;
  isDrawing(): boolean;

  /**
   * Changes a record. Afterwards its outline cache is dropped and, unless told otherwise, its
   * bounds are refreshed and its index entry updated; a committed record that is not moving
   * is repainted into the committed bitmap at the next render.
   */
  change(
    record: ReadonlyAction,
    edit: (writable: DrawingAction) => void,
    options?: ChangeOptions,
  ): void;
  /** Puts a record into the committed list at min(index, length); answers where it went. */
  insert(record: ReadonlyAction, index: number): number;
  /** Takes the last occurrence of a record out of the committed list; its index, or -1. */
  remove(record: ReadonlyAction): number;
  /** Moves records, in their list order, to the top of the drawing. */
  bringToFront(records: readonly ReadonlyAction[]): void;
  /** Replaces the whole drawing and its history (the index is rebuilt when next used). */
  replaceAll(records: readonly ReadonlyAction[], undo: HistoryEntry[], redo: HistoryEntry[]): void;
  /** Empties the drawing and its history (but what could be redone, when kept); the index is empty and fresh. */
  clearAll(keepRedo?: boolean): void;

  /** Puts a finished record on top of the drawing as one undo step. */
  commitRecord(record: DrawingAction): void;
  /** A new change: one undo step; whatever could be redone is gone. */
  recordChange(entry: HistoryEntry): void;
  /** Moves history entries between the stacks (undo and redo). */
  takeUndo(): HistoryEntry | undefined;
  takeRedo(): HistoryEntry | undefined;
  putUndo(entry: HistoryEntry): void;
  putRedo(entry: HistoryEntry): void;
  /** Raises the change counter the store's flags follow. */
  changed(): void;
  /** Drops the stroke being drawn, if any. */
  cancelStroke(): void;
  /** Repaints everything from the records. */
  redrawAll(): void;
}

/** What each tool built on the store may be asked when the drawing is reset or torn down. */
export interface ToolLifecycle {
  reset?(): void;
  destroy?(): void;
}

/** Paints on the live display; answers the device box it inked, null, or nothing when unknown. */
export type LivePainter = (ctx: Ctx2D) => import('./layers').PaintedBox;
