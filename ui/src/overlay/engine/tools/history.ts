// Undo and redo over every kind of change, the undoable clear, and stashing the whole scene
// away while the view is zoomed.
import type {
  ChangeItem,
  DrawingAction,
  DrawingScene,
  EraserAction,
  HistoryEntry,
  HistoryType,
  MoveItem,
  PlacedRecord,
  ReadonlyAction,
} from '../model';
import type { DrawingToolApi } from '../toolApi';
import type { LaserTool } from './laser';
import { setFillState, type MosaicTool } from './mosaic';
import type { MoveTool } from './moves';
import type { SelectionTool } from './selection';
import { restoreSnapshot } from './snapshot';
import { setDash, setWidthState } from './styleEdits';

type Direction = 'undo' | 'redo';

export interface HistoryDeps {
  selection: SelectionTool;
  mosaic: MosaicTool;
  laser: LaserTool;
  moves: MoveTool;
  /** Drops the drawing, its history and every gesture. */
  hardReset(): void;
}

const byIndex = (a: PlacedRecord, b: PlacedRecord) => a.index - b.index;

export function createHistory(api: DrawingToolApi, deps: HistoryDeps) {
  const moveTo = (action: ReadonlyAction, index: number) => {
    api.remove(action);
    api.insert(action, index);
  };

  function restoreMoves(items: readonly MoveItem[], side: 'from' | 'to', reorder: boolean): void {
    for (const it of items)
      api.change(it.action, (w) => restoreSnapshot(w, it[side]), { keepBounds: true });
    if (!reorder) return;
    for (const it of items) api.remove(it.action);
    const order = [...items].sort((a, b) => a[side].index - b[side].index);
    for (const it of order) api.insert(it.action, it[side].index);
  }

  function setItems<T>(
    items: readonly ChangeItem<T>[],
    side: 'before' | 'after',
    set: (w: DrawingAction, value: T) => void,
    keepBounds: boolean,
  ): void {
    for (const it of items) api.change(it.action, (w) => set(w, it[side]), { keepBounds });
  }

  const takeOut = (records: readonly PlacedRecord[]) => {
    for (const p of [...records].sort(byIndex).reverse()) api.remove(p.action);
    deps.selection.unselect(records.map((p) => p.action));
  };

  const putIn = (records: readonly PlacedRecord[]) => {
    for (const p of [...records].sort(byIndex)) api.insert(p.action, p.index);
  };

  /** Applies one side of an entry; a clear keeps what it needs in the entry itself. */
  function apply(entry: HistoryEntry, dir: Direction): void {
    const undo = dir === 'undo';
    switch (entry.type) {
      case 'add':
        if (undo) {
          api.remove(entry.action);
          deps.selection.unselect([entry.action]);
        } else api.insert(entry.action, Infinity);
        return;
      case 'remove':
        if (undo) api.insert(entry.action, entry.index);
        else {
          api.remove(entry.action);
          deps.selection.unselect([entry.action]);
        }
        return;
      case 'drag': {
        const snap = undo ? entry.from : entry.to;
        api.change(entry.action, (w) => restoreSnapshot(w, snap), { keepBounds: true });
        moveTo(entry.action, snap.index);
        return;
      }
      case 'dragBatch':
        restoreMoves(entry.items, undo ? 'from' : 'to', true);
        return;
      case 'nudge':
        restoreMoves(entry.items, undo ? 'from' : 'to', false);
        return;
      case 'style':
        setItems(entry.items, undo ? 'before' : 'after', setDash, false);
        return;
      case 'fill':
        setItems(
          entry.items,
          undo ? 'before' : 'after',
          (w, s) => {
            if (w.tool === 'rect' || w.tool === 'ellipse') setFillState(w, s);
          },
          true,
        );
        return;
      case 'color':
        setItems(entry.items, undo ? 'before' : 'after', (w, c) => (w.color = c), true);
        return;
      case 'lineWidth':
        setItems(entry.items, undo ? 'before' : 'after', setWidthState, false);
        return;
      case 'erase':
        for (const t of entry.targets) {
          const list = undo ? t.before : t.after;
          api.change(
            t.action,
            (w) => {
              if (list) w.attachedErasers = [...list] as EraserAction[];
              else delete w.attachedErasers;
            },
            { keepBounds: true },
          );
        }
        return;
      case 'removeBatch':
        if (undo) putIn(entry.removed);
        else takeOut(entry.removed);
        return;
      case 'paste':
        if (undo) takeOut(entry.items);
        else {
          putIn(entry.items);
          deps.selection.setSelection(entry.items.map((p) => p.action));
        }
        return;
      case 'selection':
        return;
      case 'clear':
        if (undo) {
          for (const a of entry.actions) api.insert(a, Infinity);
          for (const e of entry.prevUndoStack) api.putUndo(e);
        } else {
          entry.actions = [...api.records()];
          entry.prevUndoStack = [...api.undoEntries()];
          api.clearAll(true);
          deps.selection.reset();
        }
        return;
    }
  }

  /** The records the selection goes to after an entry, with the select tool. */
  function followers(entry: HistoryEntry, dir: Direction): readonly ReadonlyAction[] | null {
    const of = (items: readonly { action: ReadonlyAction }[]) => items.map((i) => i.action);
    const table: Partial<Record<HistoryType, () => readonly ReadonlyAction[]>> = {
      selection: () =>
        entry.type === 'selection' ? (dir === 'undo' ? entry.before : entry.after) : [],
      drag: () => (entry.type === 'drag' ? [entry.action] : []),
      remove: () => (entry.type === 'remove' ? [entry.action] : []),
      dragBatch: () => ('items' in entry ? of(entry.items) : []),
      nudge: () => ('items' in entry ? of(entry.items) : []),
      style: () => ('items' in entry ? of(entry.items) : []),
      fill: () => ('items' in entry ? of(entry.items) : []),
      color: () => ('items' in entry ? of(entry.items) : []),
      lineWidth: () => ('items' in entry ? of(entry.items) : []),
      removeBatch: () => (entry.type === 'removeBatch' ? of(entry.removed) : []),
    };
    return table[entry.type]?.() ?? null;
  }

  const RESAMPLED: readonly HistoryType[] = ['drag', 'dragBatch', 'nudge'];

  function step(dir: Direction): void {
    const entry = dir === 'undo' ? api.takeUndo() : api.takeRedo();
    if (!entry) return;
    apply(entry, dir);
    deps.moves.forgetNudge();
    if (RESAMPLED.includes(entry.type)) {
      const moved =
        entry.type === 'drag'
          ? [entry.action]
          : 'items' in entry
            ? entry.items.map((i) => i.action)
            : [];
      void deps.mosaic.resampleMosaics(moved);
    }
    if (api.state.currentTool === 'select') {
      const next = followers(entry, dir)?.filter((a) => api.isCommitted(a)) ?? [];
      if (next.length > 0) deps.selection.setSelection(next);
    }
    if (dir === 'undo') api.putRedo(entry);
    else api.putUndo(entry);
    api.display.invalidateCommitted();
    api.changed();
    api.display.renderNow();
  }

  /** Clears the drawing as one undo step that keeps the history from before it. */
  function clearAll(): void {
    const hadTrails = deps.laser.hasTrails();
    deps.laser.clear();
    if (api.records().length === 0) {
      if (hadTrails) {
        api.cancelStroke();
        deps.moves.reset();
        api.display.renderNow();
      }
      return;
    }
    const entry: HistoryEntry = {
      type: 'clear',
      actions: [...api.records()],
      prevUndoStack: [...api.undoEntries()],
    };
    api.cancelStroke();
    deps.moves.reset();
    api.clearAll();
    deps.selection.reset();
    api.putUndo(entry);
    api.display.renderNow();
  }

  function stashScene(): DrawingScene {
    const scene: DrawingScene = {
      actions: [...api.records()],
      undo: [...api.undoEntries()],
      redo: [...api.redoEntries()],
    };
    deps.hardReset();
    return scene;
  }

  function restoreScene(scene: DrawingScene): void {
    deps.hardReset();
    api.replaceAll(scene.actions, [...scene.undo], [...scene.redo]);
    api.redrawAll();
  }

  return {
    undo: () => step('undo'),
    redo: () => step('redo'),
    clearAll,
    stashScene,
    restoreScene,
  };
}
