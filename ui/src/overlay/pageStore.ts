// The drawing store as the overlay page calls it. The selection, reshape and text tools add
// their operations to the store as they land; until then the page skips what they would do.
import type { Pt } from './engine/geometry';
import type { Bounds, ReadonlyAction } from './engine/model';
import type { DrawingStore } from './engine/store';
import type { TextOutline } from '../shared/toolModel';

export interface ReshapeHandle {
  id: string;
  cursor: string;
}

export interface SelectionOps {
  clearSelection(): void;
  setSelection(records: readonly ReadonlyAction[]): void;
  setSelectionHover(record: ReadonlyAction | null): void;
  pushSelectionUndo(previous: readonly ReadonlyAction[]): void;
  toggleInSelection(record: ReadonlyAction): void;
  findSelectedActionAt(point: Pt): ReadonlyAction | null;
  isPointInsideSelectionGroup(point: Pt): boolean;
  setMarqueeRect(rect: Bounds | null): void;
  setLassoPath(points: Pt[] | null): void;
  setLassoHits(records: readonly ReadonlyAction[]): void;
  beginDrag(record: ReadonlyAction): void;
  beginDragMany(records: readonly ReadonlyAction[]): void;
  updateDragOffset(dx: number, dy: number): void;
  endDrag(): void;
  cancelDrag(): void;
  setSelectedLineWidth(width: number): boolean;
  removeAction(index: number): void;
}

export interface ReshapeOps {
  findReshapeHandleAt(point: Pt): ReshapeHandle | null;
  findGroupReshapeHandleAt(point: Pt): ReshapeHandle | null;
  beginReshape(record: ReadonlyAction, handleId: string, point?: Pt): void;
  beginGroupReshape(handleId: string, point?: Pt): void;
  updateReshape(point: Pt, constrain: boolean, fromCenter: boolean): void;
  endReshape(): void;
}

export interface TextOps {
  addTextAction(
    text: string,
    x: number,
    y: number,
    ignored: unknown,
    fontSize: number,
    color?: string,
    textOutline?: TextOutline,
    rotation?: number,
    stretchX?: number,
  ): void;
}

export type PageStore = DrawingStore & Partial<SelectionOps & ReshapeOps & TextOps>;
