// The selection: which committed records are picked, the hovered one, the marquee and the
// lasso with the records they would pick, and how all of it is shown on the live layer.
import { actionBounds, inBounds, rotatedEditBox, type Pt } from '../geometry';
import {
  buildGlowImage,
  paintSelectionDecorations,
  type GlowBudget,
  type GlowImage,
  type HandleSet,
} from '../decorations';
import { findActionsInRect } from '../hitTest';
import type { Bounds, Box, ReadonlyAction } from '../model';
import type { Ctx2D } from '../seams';
import type { DrawingToolApi } from '../toolApi';

export const MARQUEE_MIN_DIAGONAL = 5;

/** What the reshape tool adds to the decorations: handles, and whether a group reshape runs. */
export interface HandleSource {
  handlesFor(action: ReadonlyAction): HandleSet | null;
  groupHandles(): HandleSet | null;
  groupReshaping(): boolean;
}

const sameList = (a: readonly ReadonlyAction[], b: readonly ReadonlyAction[]): boolean =>
  a.length === b.length && a.every((x, i) => x === b[i]);

/** The union of the selected records' rotated edit boxes. */
export function groupBoxOf(records: readonly ReadonlyAction[]): Box | null {
  let box: Box | null = null;
  for (const a of records) {
    const b = rotatedEditBox(a);
    box = box
      ? {
          x0: Math.min(box.x0, b.x0),
          y0: Math.min(box.y0, b.y0),
          x1: Math.max(box.x1, b.x1),
          y1: Math.max(box.y1, b.y1),
        }
      : b;
  }
  return box;
}

export function createSelection(api: DrawingToolApi) {
  const st = api.state;
  let hovered: ReadonlyAction | null = null;
  let glows = new Map<ReadonlyAction, GlowImage | null>();
  let budget: GlowBudget = { used: 0 };
  let handles: HandleSource | null = null;

  const committedSelection = () => st.selectedActions.filter((a) => api.isCommitted(a));

  function dropGlows(): void {
    glows = new Map();
    budget = { used: 0 };
  }

  function clearSelection(): void {
    hovered = null;
    const any =
      st.selectedActions.length > 0 ||
      st.marqueeRect !== null ||
      st.lassoPath !== null ||
      st.marqueeHits.length > 0 ||
      st.lassoHits.length > 0;
    if (!any) return;
    st.selectedActions = [];
    st.marqueeRect = null;
    st.marqueeHits = [];
    st.lassoPath = null;
    st.lassoHits = [];
    dropGlows();
    api.display.requestRender();
  }

  function setSelection(records: readonly ReadonlyAction[]): void {
    const seen = new Set<ReadonlyAction>();
    const next: ReadonlyAction[] = [];
    for (const a of records) {
      if (seen.has(a) || !api.isCommitted(a)) continue;
      seen.add(a);
      next.push(a);
    }
    st.selectedActions = next;
    api.display.requestRender();
  }

  /** Takes records out of the selection (and forgets them as hovered). */
  function unselect(records: readonly ReadonlyAction[]): void {
    const out = new Set(records);
    if (hovered && out.has(hovered)) hovered = null;
    if (st.selectedActions.some((a) => out.has(a)))
      st.selectedActions = st.selectedActions.filter((a) => !out.has(a));
  }

  function pushSelectionUndo(previous: readonly ReadonlyAction[]): void {
    const current = st.selectedActions;
    if (sameList(previous, current)) return;
    api.recordChange({ type: 'selection', before: [...previous], after: [...current] });
  }

  function clearGestures(): void {
    st.marqueeRect = null;
    st.marqueeHits = [];
    st.lassoPath = null;
    st.lassoHits = [];
    dropGlows();
  }

  function selectAll(): number {
    if (api.isDrawing()) return 0;
    clearGestures();
    st.selectedActions = [...api.records()];
    api.display.requestRender();
    return st.selectedActions.length;
  }

  function areAllActionsSelected(): boolean {
    const list = api.records();
    if (list.length === 0) return false;
    const picked = new Set(st.selectedActions);
    return list.every((a) => picked.has(a));
  }

  function toggleSelectAll(): { count: number; cleared: boolean } {
    if (api.isDrawing()) return { count: st.selectedActions.length, cleared: false };
    if (areAllActionsSelected()) {
      clearSelection();
      return { count: 0, cleared: true };
    }
    return { count: selectAll(), cleared: false };
  }

  function toggleInSelection(record: ReadonlyAction): void {
    if (!api.isCommitted(record)) return;
    const current = st.selectedActions;
    st.selectedActions = current.includes(record)
      ? current.filter((a) => a !== record)
      : [...current, record];
    api.display.requestRender();
  }

  function findSelectedActionAt(point: Pt): ReadonlyAction | null {
    let best: ReadonlyAction | null = null;
    let bestIndex = -1;
    for (const a of st.selectedActions) {
      const i = api.indexOf(a);
      if (i > bestIndex && inBounds(actionBounds(a), point)) {
        best = a;
        bestIndex = i;
      }
    }
    return best;
  }

  function isPointInsideSelectionGroup(point: Pt): boolean {
    const selected = committedSelection();
    if (selected.length < 2) return false;
    let union: Bounds | null = null;
    for (const a of selected) {
      const b = actionBounds(a);
      union = union
        ? {
            x1: Math.min(union.x1, b.x1),
            y1: Math.min(union.y1, b.y1),
            x2: Math.max(union.x2, b.x2),
            y2: Math.max(union.y2, b.y2),
          }
        : b;
    }
    const g = groupBoxOf(selected);
    return (
      !!union &&
      !!g &&
      inBounds(union, point) &&
      point.x >= g.x0 &&
      point.x <= g.x1 &&
      point.y >= g.y0 &&
      point.y <= g.y1
    );
  }

  function setMarqueeRect(rect: Bounds | null): void {
    st.marqueeRect = rect ? { ...rect } : null;
    const big =
      rect !== null && Math.hypot(rect.x2 - rect.x1, rect.y2 - rect.y1) > MARQUEE_MIN_DIAGONAL;
    st.marqueeHits = big && rect ? findActionsInRect(api.records(), rect) : [];
    api.display.requestRender();
  }

  function setLassoPath(points: readonly Pt[] | null): void {
    if (points === null) {
      st.lassoPath = null;
      dropGlows();
    } else st.lassoPath = points.map((p) => ({ x: p.x, y: p.y }));
    api.display.requestRender();
  }

  function setLassoHits(records: readonly ReadonlyAction[]): void {
    if (records.length === 0 && st.lassoHits.length === 0) return;
    st.lassoHits = [...records];
    api.display.requestRender();
  }

  function glowFor(a: ReadonlyAction): GlowImage | null {
    if (glows.has(a)) return glows.get(a) ?? null;
    const d = api.display;
    const image = buildGlowImage(a, d.canvasScale(), budget, d.bitmaps, d.renderEnv());
    glows.set(a, image);
    return image;
  }

  function paintDecorations(ctx: Ctx2D): null | undefined {
    const selected = committedSelection();
    if (selected.length === 0 && !st.marqueeRect && !st.lassoPath && st.lassoHits.length === 0)
      return null;
    const moving = api.display.moving();
    const group = selected.length > 1 && handles ? handles.groupHandles() : null;
    paintSelectionDecorations(ctx, {
      selected,
      dragging: new Set(moving),
      dragOffset: api.display.moveOffset(),
      hovered,
      groupReshape: handles?.groupReshaping() ?? false,
      groupBox: selected.length > 1 ? groupBoxOf(selected) : null,
      handlesFor: handles ? (a) => handles?.handlesFor(a) ?? null : undefined,
      groupHandles: group,
      marqueeRect: st.marqueeRect,
      marqueeHits: st.marqueeHits,
      lassoPath: st.lassoPath,
      lassoHits: st.lassoHits,
      glowFor,
    });
    return undefined;
  }

  return {
    clearSelection,
    setSelection,
    unselect,
    setSelectionHover(record: ReadonlyAction | null): void {
      if (hovered === record) return;
      hovered = record;
      if (st.selectedActions.length > 1) api.display.requestRender();
    },
    hovered: () => hovered,
    pushSelectionUndo,
    selectAll,
    areAllActionsSelected,
    toggleSelectAll,
    toggleInSelection,
    isActionSelected: (record: ReadonlyAction): boolean => st.selectedActions.includes(record),
    findSelectedActionAt,
    isPointInsideSelectionGroup,
    setMarqueeRect,
    setLassoPath,
    setLassoHits,
    setSelectionMode(mode: 'rect' | 'lasso'): void {
      st.selectionMode = mode;
    },
    cycleSelectionMode(): 'rect' | 'lasso' {
      st.selectionMode = st.selectionMode === 'rect' ? 'lasso' : 'rect';
      return st.selectionMode;
    },
    /** The selected records that are committed. */
    committed: committedSelection,
    setHandleSource(source: HandleSource): void {
      handles = source;
    },
    paintDecorations,
    reset(): void {
      hovered = null;
      st.selectedActions = [];
      clearGestures();
    },
  };
}

export type SelectionTool = ReturnType<typeof createSelection>;
