// Annotation records: plain objects, identified by reference, discriminated by `tool`.
// Coordinates are the overlay page's logical px (y down), angles radians clockwise.
import type { DashStyle, TextOutline, ToolId } from '../../shared/toolModel';

export interface InkPoint {
  x: number;
  y: number;
  pressure?: number;
  t?: number;
}

export interface Bounds {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface EllipseHit {
  cx: number;
  cy: number;
  rx: number;
  ry: number;
}

export interface MosaicSample {
  source: unknown;
  rect: { x: number; y: number; width: number; height: number };
  preview?: boolean;
}

interface ActionBase {
  color: string;
  lineWidth: number;
  opacity: number;
  points: InkPoint[];
  pointerType?: string;
  attachedErasers?: EraserAction[];
  bbox?: Bounds;
}

export interface StrokeAction extends ActionBase {
  tool: 'pen' | 'highlighter';
  dashStyle?: Exclude<DashStyle, 'solid'>;
  lockedLine?: true;
}

export interface LineAction extends ActionBase {
  tool: 'line' | 'arrow';
  dashStyle?: Exclude<DashStyle, 'solid'>;
}

export interface ShapeAction extends ActionBase {
  tool: 'rect' | 'ellipse';
  dashStyle?: Exclude<DashStyle, 'solid'>;
  fill?: 0.25 | 0.5 | 0.75 | 1;
  fillMode?: 'mosaic';
  borderless?: true;
  mosaic?: MosaicSample;
  rotation?: number;
  rectHit?: Box;
  ellipseHit?: EllipseHit;
}

export interface TextAction extends ActionBase {
  tool: 'text';
  text: string;
  fontSize?: number;
  textWidth?: number;
  textOutline?: TextOutline;
  rotation?: number;
  stretchX?: number;
}

export interface StampAction extends ActionBase {
  tool: 'stamp';
  text: string;
  fontSize?: number;
  rotation?: number;
  stretchX?: number;
}

export interface EraserAction extends ActionBase {
  tool: 'eraser';
}

export interface LaserAction extends ActionBase {
  tool: 'laser';
}

export type DrawingAction =
  StrokeAction | LineAction | ShapeAction | TextAction | StampAction | EraserAction | LaserAction;

export type DrawingTool = DrawingAction['tool'];

export type Frozen<T> = T extends readonly (infer U)[]
  ? readonly Frozen<U>[]
  : T extends object
    ? { readonly [K in keyof T]: Frozen<T[K]> }
    : T;

/** A record as the page and the tools see it, down to its points: only the store changes records. */
export type ReadonlyAction = Frozen<DrawingAction>;
export type ReadonlyText = Frozen<TextAction>;
export type ReadonlyStamp = Frozen<StampAction>;
export type ReadonlyShape = Frozen<ShapeAction>;

/** Every tool the page can hold; "select" never makes a record. */
export type Tool = ToolId;

/**
 * A record's geometry as it was at one moment, for undo: copies of its points and caches,
 * its place in the committed list and the eraser records attached to it then.
 */
export interface Snapshot {
  readonly points: readonly InkPoint[];
  readonly index: number;
  readonly attachedErasers?: readonly ReadonlyAction[];
  readonly bbox?: Bounds;
  readonly rectHit?: Box;
  readonly ellipseHit?: EllipseHit;
  readonly rotation?: number;
  readonly fontSize?: number;
  readonly textWidth?: number;
  readonly stretchX?: number;
}

export interface MoveItem {
  readonly action: ReadonlyAction;
  from: Snapshot;
  to: Snapshot;
}

export interface ChangeItem<T> {
  readonly action: ReadonlyAction;
  readonly before: T;
  readonly after: T;
}

export type DashValue = Exclude<DashStyle, 'solid'> | undefined;

export interface FillState {
  readonly fill?: 0.25 | 0.5 | 0.75 | 1;
  readonly borderless?: true;
  readonly fillMode?: 'mosaic';
  readonly mosaic?: MosaicSample;
}

export interface WidthState {
  readonly lineWidth: number;
  readonly fontSize?: number;
  readonly textWidth?: number;
  readonly bbox?: Bounds;
}

export interface PlacedRecord {
  readonly action: ReadonlyAction;
  readonly index: number;
}

/** An undo entry: plain data tagged by `type`, holding the records it concerns by reference. */
export type HistoryEntry =
  | { type: 'add'; action: ReadonlyAction }
  | { type: 'remove'; action: ReadonlyAction; index: number }
  | { type: 'drag'; action: ReadonlyAction; from: Snapshot; to: Snapshot }
  | { type: 'dragBatch'; items: MoveItem[] }
  | { type: 'nudge'; items: MoveItem[] }
  | { type: 'style'; items: ChangeItem<DashValue>[] }
  | { type: 'fill'; items: ChangeItem<FillState>[] }
  | { type: 'color'; items: ChangeItem<string>[] }
  | { type: 'lineWidth'; items: ChangeItem<WidthState>[] }
  | { type: 'erase'; targets: ChangeItem<readonly ReadonlyAction[] | undefined>[] }
  | { type: 'removeBatch'; removed: PlacedRecord[] }
  | { type: 'paste'; items: PlacedRecord[] }
  | { type: 'selection'; before: readonly ReadonlyAction[]; after: readonly ReadonlyAction[] }
  | { type: 'clear'; actions: readonly ReadonlyAction[]; prevUndoStack: HistoryEntry[] };

export type HistoryType = HistoryEntry['type'];

export interface DrawingScene {
  actions: readonly ReadonlyAction[];
  undo: HistoryEntry[];
  redo: HistoryEntry[];
}

export const DEFAULT_COLOR = '#FF0000';
export const ERASER_COLOR = 'rgba(0,0,0,1)';
export const HIGHLIGHTER_OPACITY = 0.35;
export const DEFAULT_FONT_SIZE = 24;
export const DEFAULT_TEXT_WIDTH = 200;

/** Missing, NaN, zero or negative read as 0.5; the rest is clamped to 0.05..1. */
export function normalizePressure(pressure: unknown): number {
  if (typeof pressure !== 'number' || Number.isNaN(pressure) || pressure <= 0) return 0.5;
  return Math.min(1, Math.max(0.05, pressure));
}

export const isStroke = (a: DrawingAction): a is StrokeAction =>
  a.tool === 'pen' || a.tool === 'highlighter';
export const isLine = (a: DrawingAction): a is LineAction =>
  a.tool === 'line' || a.tool === 'arrow';
export const isShape = (a: DrawingAction): a is ShapeAction =>
  a.tool === 'rect' || a.tool === 'ellipse';
export const isLockedLine = (a: ReadonlyAction): boolean =>
  (a.tool === 'pen' || a.tool === 'highlighter') && a.lockedLine === true;
export const isPressureInk = (pointerType: string | undefined): boolean =>
  pointerType === 'pen' || pointerType === 'touch';

/** Copies a point keeping exactly the fields it had. */
export function copyPoint(p: InkPoint, dx = 0, dy = 0): InkPoint {
  const q: InkPoint = { x: p.x + dx, y: p.y + dy };
  if (p.pressure !== undefined) q.pressure = p.pressure;
  if (p.t !== undefined) q.t = p.t;
  return q;
}

// Stamp counter: the store keeps one, apart from the drawing, so clears and resets leave it alone.

export type StampKind = 'number' | 'letter';

export interface StampCounter {
  kind: StampKind;
  nextNumber: number;
  nextLetter: number;
}

export function createStampCounter(): StampCounter {
  return { kind: 'number', nextNumber: 1, nextLetter: 1 };
}

/** Bijective base 26: 1 "A", 26 "Z", 27 "AA"; ordinals below 1 read as 1. */
export function letterLabel(n: number): string {
  let t = Math.max(1, Math.floor(Number.isFinite(n) ? n : 1));
  let out = '';
  while (t > 0) {
    t -= 1;
    out = String.fromCharCode(65 + (t % 26)) + out;
    t = Math.floor(t / 26);
  }
  return out;
}

export function numberLabel(n: number): string {
  return String(Math.max(1, Math.floor(Number.isFinite(n) ? n : 1)));
}

function labelOf(counter: StampCounter): string {
  return counter.kind === 'number'
    ? numberLabel(counter.nextNumber)
    : letterLabel(counter.nextLetter);
}

export function currentStampKind(counter: StampCounter): StampKind {
  return counter.kind;
}

export function toggleStampKind(counter: StampCounter): StampKind {
  counter.kind = counter.kind === 'number' ? 'letter' : 'number';
  return counter.kind;
}

export function peekStampLabel(counter: StampCounter): string {
  return labelOf(counter);
}

export function takeNextStampLabel(counter: StampCounter): string {
  const label = labelOf(counter);
  if (counter.kind === 'number') counter.nextNumber += 1;
  else counter.nextLetter += 1;
  return label;
}

export function resetStampCounter(counter: StampCounter): string {
  if (counter.kind === 'number') counter.nextNumber = 1;
  else counter.nextLetter = 1;
  return labelOf(counter);
}
