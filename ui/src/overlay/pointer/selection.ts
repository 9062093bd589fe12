// The select tool's press, and the marquee or lasso it may start: what a press grabs, in
// order of priority, and how a marquee release tells a click from a drag.
import type { Pt } from '../engine/geometry';
import type { ReadonlyAction } from '../engine/model';
import type { PointerInput } from './pointerInput';
import { CLICK_THRESHOLD_SQ, distSq, LASSO_SPACING_SQ, type PointerEventLike } from './types';

export interface MarqueeState {
  additive: boolean;
  lasso: boolean;
  points: Pt[];
  start: Pt;
  selectionBefore: ReadonlyAction[];
  lassoFrame: unknown;
}

function startDrag(input: PointerInput, p: Pt): void {
  input.flags.dragInProgress = true;
  input.dragStart = p;
}

function startReshape(input: PointerInput, p: Pt, handle: { id: string; cursor: string }): void {
  startDrag(input, p);
  input.flags.reshaping = true;
  input.flags.reshapeHandleId = handle.id;
  input.flags.reshapeCursor = handle.cursor;
}

export function pressSelect(input: PointerInput, e: PointerEventLike, p: Pt): void {
  const { store } = input.host;
  const selected = store.selectedActions.value;

  const groupHandle = store.findGroupReshapeHandleAt?.(p) ?? null;
  if (groupHandle) {
    startReshape(input, p, groupHandle);
    store.beginGroupReshape?.(groupHandle.id, p);
    store.updateReshape?.(p, e.shiftKey, e.altKey);
    return;
  }
  const single = selected.length === 1 ? (selected[0] as ReadonlyAction) : null;
  const handle = single ? (store.findReshapeHandleAt?.(p) ?? null) : null;
  if (single && handle) {
    startReshape(input, p, handle);
    store.beginReshape?.(single, handle.id, p);
    store.updateReshape?.(p, e.shiftKey, e.altKey);
    return;
  }

  const hit = store.findActionAt(p)?.action ?? null;
  const selectedHit = store.findSelectedActionAt?.(p) ?? null;
  if (e.shiftKey) {
    const target = hit ?? selectedHit;
    if (target) {
      store.toggleInSelection?.(target);
      store.pushSelectionUndo?.(selected);
    } else {
      store.setSelectionHover?.(null);
      startMarquee(input, p, true);
    }
    return;
  }
  if (hit && !selected.includes(hit)) {
    store.setSelection?.([hit]);
    store.pushSelectionUndo?.(selected);
    startDrag(input, p);
    store.beginDragMany?.([hit]);
    return;
  }
  if (store.isPointInsideSelectionGroup?.(p) === true) {
    startDrag(input, p);
    store.beginDragMany?.(selected);
    return;
  }
  const under = hit ?? selectedHit;
  if (under) {
    startDrag(input, p);
    store.beginDragMany?.(selected.length > 0 ? selected : [under]);
    return;
  }
  startMarquee(input, p, false);
  store.setSelection?.([]);
}

function startMarquee(input: PointerInput, p: Pt, additive: boolean): void {
  const { store } = input.host;
  const m = input.marquee;
  m.selectionBefore = [...store.selectedActions.value];
  m.additive = additive;
  m.lasso = store.selectionMode.value === 'lasso';
  m.start = p;
  input.flags.marqueeActive = true;
  if (m.lasso) {
    m.points = [p];
    store.setLassoPath?.([p]);
    store.setLassoHits?.([]);
  } else {
    m.points = [];
    store.setMarqueeRect?.({ x1: p.x, y1: p.y, x2: p.x, y2: p.y });
  }
}

export function moveMarquee(input: PointerInput, p: Pt): void {
  const { store } = input.host;
  const m = input.marquee;
  if (!m.lasso) {
    store.setMarqueeRect?.({ x1: m.start.x, y1: m.start.y, x2: p.x, y2: p.y });
    return;
  }
  const last = m.points[m.points.length - 1];
  if (last && distSq(p, last) < LASSO_SPACING_SQ) return;
  m.points.push(p);
  store.setLassoPath?.([...m.points]);
  if (m.lassoFrame !== null) return;
  m.lassoFrame = input.host.requestFrame(() => {
    m.lassoFrame = null;
    if (!input.flags.marqueeActive) return;
    store.setLassoHits?.(m.points.length >= 3 ? store.findActionsInLasso(m.points) : []);
  });
}

function spansMoreThanClick(points: readonly Pt[]): boolean {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  return Math.max(...xs) - Math.min(...xs) > 5 || Math.max(...ys) - Math.min(...ys) > 5;
}

/** A marquee release is a drag past 5 px; a lasso also when its path spans more than that. */
export function marqueeIsDrag(start: Pt, end: Pt, lassoPoints: readonly Pt[] | null): boolean {
  if (distSq(start, end) > CLICK_THRESHOLD_SQ) return true;
  return lassoPoints !== null && spansMoreThanClick(lassoPoints);
}

export function endMarquee(input: PointerInput, q: Pt): void {
  const { store } = input.host;
  const m = input.marquee;
  if (m.lasso) m.points.push(q);
  const isDrag = marqueeIsDrag(m.start, q, m.lasso ? m.points : null);
  input.flags.marqueeActive = false;
  if (m.lassoFrame !== null) input.host.cancelFrame(m.lassoFrame);
  m.lassoFrame = null;
  store.setMarqueeRect?.(null);
  store.setLassoPath?.(null);
  store.setLassoHits?.([]);
  const before = m.selectionBefore;
  if (!isDrag) {
    if (!m.additive) {
      store.setSelection?.([]);
      store.pushSelectionUndo?.(before);
    }
  } else {
    const hits = m.lasso
      ? store.findActionsInLasso(m.points)
      : store.findActionsInRect({ x1: m.start.x, y1: m.start.y, x2: q.x, y2: q.y });
    if (m.additive) {
      const current = store.selectedActions.value;
      store.setSelection?.([...current, ...hits.filter((a) => !current.includes(a))]);
    } else {
      store.setSelection?.(hits);
    }
    store.pushSelectionUndo?.(before);
  }
  m.points = [];
}
