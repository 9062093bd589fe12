// Pointer input of the region selection: drawing, moving and resizing the rectangle, the
// window under the pointer while in auto-select, and the double and right clicks.

import { command } from '../shell/commands';
import {
  containsPoint,
  handleAt,
  handleCursor,
  isUsable,
  moveRect,
  rectFromPoints,
  rectsDiffer,
  resizeRect,
  windowRectAt,
  type Point,
  type Rect,
} from './selectionGeometry';
import {
  clampToViewport,
  currentDefaultSelection,
  enterAutoSelect,
  type CaptureAction,
  type SelectionState,
} from './selectionState';

const HOVER_INTERVAL_MS = 50;
const MOVE_THRESHOLD = 3;

function pointOf(event: MouseEvent): Point {
  return { x: event.clientX, y: event.clientY };
}

function localWindowRect(s: SelectionState, point: Point): Rect | null {
  return windowRectAt(s.view.windowRects, point, s.view.viewportWidth, s.view.viewportHeight);
}

export function cancelHover(s: SelectionState): void {
  if (s.run.hoverTimer !== undefined) clearTimeout(s.run.hoverTimer);
  s.run.hoverTimer = undefined;
  s.run.pendingHoverPoint = null;
}

function hoverAllowed(s: SelectionState): boolean {
  return s.view.autoSelect && !s.view.drag && !s.view.busy;
}

/** At most one resolution per 50 ms; the newest point waiting wins. */
export function scheduleHover(s: SelectionState, point: Point): void {
  if (!s.view.ready || !hoverAllowed(s)) return;
  s.run.pendingHoverPoint = point;
  if (s.run.hoverTimer !== undefined) return;
  const wait = Math.max(0, HOVER_INTERVAL_MS - (Date.now() - s.run.lastHoverAt));
  s.run.hoverTimer = setTimeout(() => void resolveHover(s), wait);
}

async function resolveHover(s: SelectionState): Promise<void> {
  s.run.hoverTimer = undefined;
  const point = s.run.pendingHoverPoint;
  s.run.pendingHoverPoint = null;
  if (!point || !hoverAllowed(s)) return;
  const token = s.run.sessionToken;
  const seq = ++s.run.hoverSeq;
  s.run.lastHoverAt = Date.now();
  let rect: Rect | null;
  if (s.view.windowRectsLocal) {
    rect = localWindowRect(s, point);
  } else {
    try {
      rect = await command('capture_hover_rect', { x: point.x, y: point.y });
    } catch {
      rect = null;
    }
  }
  if (seq !== s.run.hoverSeq || token !== s.run.sessionToken || !hoverAllowed(s)) return;
  const clamped = isUsable(rect) ? clampToViewport(s, rect) : null;
  const next = isUsable(clamped) ? clamped : currentDefaultSelection(s);
  if (!s.view.selection || rectsDiffer(next, s.view.selection)) s.view.selection = next;
}

/** The window resized: follow the pointer again, or start over from the default. */
export function onViewportChanged(s: SelectionState): void {
  if (!s.view.autoSelect) return;
  if (s.view.lastPointer) scheduleHover(s, s.view.lastPointer);
  else enterAutoSelect(s);
}

export function onPointerDown(s: SelectionState, event: PointerEvent): void {
  if (event.button !== 0 || !s.view.ready || s.view.busy) return;
  const point = pointOf(event);
  s.view.lastPointer = point;
  s.view.errorText = '';
  const selection = s.view.selection;
  if (s.view.autoSelect) {
    const hit =
      localWindowRect(s, point) ?? (s.view.windowRectsLocal ? currentDefaultSelection(s) : null);
    if (hit) s.view.selection = hit;
    s.view.autoSelect = false;
    s.view.drag = drag('new', point, null, null, true);
  } else if (selection) {
    const handle = handleAt(selection, point);
    if (handle) s.view.drag = drag('resize', point, { ...selection }, handle, false);
    else if (containsPoint(selection, point)) {
      s.view.drag = drag('move', point, { ...selection }, null, false);
    } else s.view.drag = drag('new', point, null, null, false);
  } else {
    s.view.drag = drag('new', point, null, null, false);
  }
  try {
    (event.currentTarget as Element | null)?.setPointerCapture?.(event.pointerId);
  } catch {
    // A pointer the page cannot capture still drags while it stays inside.
  }
  event.preventDefault();
}

function drag(
  type: 'new' | 'move' | 'resize',
  start: Point,
  origin: Rect | null,
  handle: ReturnType<typeof handleAt>,
  keepIfUnmoved: boolean,
) {
  return { type, start, origin, handle, keepIfUnmoved, moved: false };
}

export function onPointerMove(s: SelectionState, event: PointerEvent): void {
  if (!s.view.ready) return;
  const point = pointOf(event);
  s.view.lastPointer = point;
  const current = s.view.drag;
  if (!current) {
    if (s.view.autoSelect) {
      s.view.hoverHandle = null;
      scheduleHover(s, point);
    } else {
      s.view.hoverHandle = s.view.selection ? handleAt(s.view.selection, point) : null;
    }
    return;
  }
  const dx = point.x - current.start.x;
  const dy = point.y - current.start.y;
  const { viewportWidth: w, viewportHeight: h } = s.view;
  if (current.type === 'new') {
    const rect = clampToViewport(s, rectFromPoints(current.start, point));
    if (rect.width < 2 && rect.height < 2) return;
    current.moved = true;
    s.view.selection = rect;
    s.view.hoverHandle = null;
    return;
  }
  if (!current.moved && Math.abs(dx) <= MOVE_THRESHOLD && Math.abs(dy) <= MOVE_THRESHOLD) return;
  current.moved = true;
  const origin = current.origin!;
  s.view.selection =
    current.type === 'move'
      ? moveRect(origin, dx, dy, w, h)
      : resizeRect(origin, current.handle!, dx, dy, w, h);
  s.view.hoverHandle = null;
}

export function onPointerUp(s: SelectionState, event: PointerEvent, cancelled = false): void {
  try {
    (event.currentTarget as Element | null)?.releasePointerCapture?.(event.pointerId);
  } catch {
    // Released already.
  }
  // The web view may deliver the release before the moves that led there (a quick
  // flick): the release point ends the drag as a last move would.
  if (!cancelled && s.view.drag) onPointerMove(s, event);
  const ended = s.view.drag;
  if (cancelled) s.view.clickCount = 0;
  if (!ended) return;
  s.view.drag = null;
  s.view.clickCount = ended.moved || cancelled ? 0 : s.view.clickCount + 1;
  if (ended.type === 'new' && !ended.moved) {
    if (!ended.keepIfUnmoved) s.view.selection = null;
    return;
  }
  if (!isUsable(s.view.selection)) {
    if (ended.type === 'new' && ended.keepIfUnmoved) enterAutoSelect(s);
    else s.view.selection = null;
  }
}

export function onDoubleClick(
  s: SelectionState,
  event: MouseEvent,
  run: (action: CaptureAction) => void,
): void {
  if (event.button !== 0 || !s.view.ready || s.view.busy || s.view.autoSelect) return;
  const point = pointOf(event);
  const selection = s.view.selection;
  if (s.view.clickCount < 2 || !isUsable(selection)) return;
  if (handleAt(selection, point) || !containsPoint(selection, point)) return;
  event.preventDefault();
  s.view.clickCount = 0;
  run('pin');
}

/** A right click goes back to following the window under the pointer; it never cancels. */
export function onContextMenu(s: SelectionState, event: MouseEvent): void {
  event.preventDefault();
  if (!s.view.ready || s.view.busy) return;
  s.view.clickCount = 0;
  s.run.hoverSeq += 1;
  cancelHover(s);
  enterAutoSelect(s);
  if (s.view.lastPointer) scheduleHover(s, s.view.lastPointer);
}

export function rootCursor(s: SelectionState): string {
  const { drag: current, hoverHandle, autoSelect, lastPointer, selection } = s.view;
  if (current?.type === 'resize' && current.handle) return handleCursor(current.handle);
  if (hoverHandle) return handleCursor(hoverHandle);
  if (autoSelect) return 'crosshair';
  if (lastPointer && selection && containsPoint(selection, lastPointer)) return 'move';
  return 'crosshair';
}
