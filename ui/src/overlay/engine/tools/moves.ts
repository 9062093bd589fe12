// Moving the selection: dragging with the pointer, nudging with the arrow keys (a quick
// burst is one undo step), and taking records out of the drawing.
import type { MoveItem, PlacedRecord, ReadonlyAction } from '../model';
import type { DrawingToolApi } from '../toolApi';
import type { MosaicTool } from './mosaic';
import type { ReshapeTool } from './reshape';
import type { SelectionTool } from './selection';
import { moveBy, takeSnapshot } from './snapshot';

export const NUDGE_MERGE_MS = 600;

export interface MoveDeps {
  selection: SelectionTool;
  mosaic: MosaicTool;
  reshape: ReshapeTool;
}

export function createMoves(api: DrawingToolApi, deps: MoveDeps) {
  let dragged: readonly ReadonlyAction[] = [];
  let offset = { x: 0, y: 0 };
  /** When the last nudge happened; undo and redo forget it so the next nudge starts anew. */
  let lastNudge: number | null = null;

  function beginDragMany(records: readonly ReadonlyAction[]): void {
    const seen = new Set<ReadonlyAction>();
    const keep = records.filter((a) => api.isCommitted(a) && !seen.has(a) && seen.add(a));
    if (keep.length === 0) return;
    dragged = keep;
    offset = { x: 0, y: 0 };
    api.display.beginMove(keep, true);
    api.display.renderNow();
  }

  function updateDragOffset(dx: number, dy: number): void {
    if (dragged.length === 0) return;
    offset = { x: dx, y: dy };
    api.display.setMoveOffset(dx, dy);
  }

  function endDrag(): void {
    const records = dragged.filter((a) => api.isCommitted(a));
    const { x: dx, y: dy } = offset;
    dragged = [];
    offset = { x: 0, y: 0 };
    if (records.length === 0) {
      api.display.endMove();
      api.display.renderNow();
      return;
    }
    const moved = dx !== 0 || dy !== 0;
    const from = moved ? records.map((a) => takeSnapshot(a, api.indexOf(a))) : [];
    if (moved) for (const a of records) api.change(a, (w) => moveBy(w, dx, dy));
    else for (const a of records) api.change(a, () => undefined);
    api.display.endMove();
    // Ending a drag brings the records to the front, also when nothing moved.
    api.bringToFront(records);
    if (moved) {
      const items: MoveItem[] = records.map((action, i) => ({
        action,
        from: from[i] as MoveItem['from'],
        to: takeSnapshot(action, api.indexOf(action)),
      }));
      const first = items[0] as MoveItem;
      api.recordChange(
        items.length === 1
          ? { type: 'drag', action: first.action, from: first.from, to: first.to }
          : { type: 'dragBatch', items },
      );
      void deps.mosaic.resampleMosaics(records);
    }
    api.display.renderNow();
  }

  function cancelDrag(): void {
    deps.reshape.cancelReshape();
    dragged = [];
    offset = { x: 0, y: 0 };
    api.display.endMove();
    api.display.renderNow();
  }

  function nudgeSelected(dx: number, dy: number): boolean {
    if (dx === 0 && dy === 0) return false;
    if (dragged.length > 0 || deps.reshape.active()) return false;
    const records = deps.selection.committed();
    if (records.length === 0) return false;
    const now = api.clock.now();
    const items: MoveItem[] = records.map((action) => {
      const from = takeSnapshot(action, api.indexOf(action));
      api.change(action, (w) => moveBy(w, dx, dy));
      return { action, from, to: takeSnapshot(action, api.indexOf(action)) };
    });
    const top = api.undoEntries()[api.undoEntries().length - 1];
    const merge =
      top?.type === 'nudge' &&
      lastNudge !== null &&
      now - lastNudge <= NUDGE_MERGE_MS &&
      top.items.length === items.length &&
      top.items.every((it) => records.includes(it.action));
    if (merge && top?.type === 'nudge') {
      for (const it of top.items) {
        const fresh = items.find((n) => n.action === it.action);
        if (fresh) it.to = fresh.to;
      }
      api.changed();
    } else {
      api.recordChange({ type: 'nudge', items });
    }
    lastNudge = now;
    deps.mosaic.scheduleResample(records);
    api.display.renderNow();
    return true;
  }

  function removeSelected(): void {
    const selected = api.state.selectedActions;
    if (selected.length === 0) return;
    deps.selection.setSelectionHover(null);
    const placed: PlacedRecord[] = selected
      .map((action) => ({ action, index: api.indexOf(action) }))
      .filter((p) => p.index >= 0)
      .sort((a, b) => b.index - a.index);
    for (const p of placed) api.remove(p.action);
    deps.selection.clearSelection();
    if (placed.length === 0) return;
    api.recordChange({ type: 'removeBatch', removed: placed.reverse() });
    api.display.renderNow();
  }

  function removeAction(index: number): void {
    const action = api.records()[index];
    if (!Number.isInteger(index) || !action) return;
    api.remove(action);
    deps.selection.unselect([action]);
    api.recordChange({ type: 'remove', action, index });
    api.display.renderNow();
  }

  return {
    beginDrag: (record: ReadonlyAction) => beginDragMany([record]),
    beginDragMany,
    updateDragOffset,
    endDrag,
    cancelDrag,
    nudgeSelected,
    removeSelected,
    removeAction,
    /** The first record being dragged, if any. */
    dragMarker: (): ReadonlyAction | null => dragged[0] ?? null,
    forgetNudge(): void {
      lastNudge = null;
    },
    reset(): void {
      dragged = [];
      offset = { x: 0, y: 0 };
      lastNudge = null;
      api.display.endMove();
    },
  };
}

export type MoveTool = ReturnType<typeof createMoves>;
