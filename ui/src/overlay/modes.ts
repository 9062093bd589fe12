// How the page follows the native overlay mode, clears on request, and commits or drops
// its text box.
import { command } from '../shell/commands';
import { recordAction, recordSession } from '../shell/diagnostics';
import { normalizeTextOutline } from '../shared/toolModel';
import type { PageContext } from './context';
import type { TextAction } from './engine/model';
import {
  OVERLAY_MODES,
  textBoxOpen,
  toolbarPinned,
  zoomActive,
  type OverlayMode,
} from './pageState';
import { resetDoubleRightClick } from './pointer/rightButton';

export function parseOverlayMode(payload: unknown): OverlayMode | null {
  return OVERLAY_MODES.includes(payload as OverlayMode) ? (payload as OverlayMode) : null;
}

function syncWhiteboardOff(ctx: PageContext): void {
  ctx.page.whiteboardMode = false;
  command('set_whiteboard_mode', { active: false }).catch((error: unknown) => {
    console.error('Failed to sync whiteboard mode:', error);
  });
}

/** In click-through, returns to drawing first and waits for the core to have switched. */
export async function leavePenetrationIfNeeded(ctx: PageContext): Promise<void> {
  if (!ctx.page.penetrationMode) return;
  try {
    await command('exit_penetration_mode');
  } catch (error) {
    console.error('Failed to exit penetration mode:', error);
  }
}

export function applyDefaultEntry(ctx: PageContext): void {
  if (ctx.page.defaultEntryMode === 'whiteboard') {
    void ctx.parts.enterWhiteboard?.({ fromDefaultEntry: true });
    return;
  }
  syncWhiteboardOff(ctx);
}

function putBack(ctx: PageContext, action: TextAction): void {
  const first = action.points[0];
  if (!first) return;
  ctx.store.addTextAction?.(
    action.text,
    first.x,
    first.y,
    undefined,
    action.fontSize ?? 24,
    action.color,
    normalizeTextOutline(action.textOutline),
    action.rotation ?? 0,
    action.stretchX ?? 1,
  );
}

function closeTextBox(ctx: PageContext): void {
  const { page } = ctx;
  page.textBoxPos = null;
  page.textBoxRotation = 0;
  page.textBoxStretchX = 1;
  page.textBoxWidthPx = 0;
  page.editedTextAction = null;
  resetDoubleRightClick(ctx.pointer);
}

/** Commits the open text box, or with `cancel` drops it (a re-edited text goes back as it was). */
export function commitTextBox(ctx: PageContext, cancel = false): void {
  const { page, store, parts } = ctx;
  const at = page.textBoxPos;
  if (!at) return;
  const edited = page.editedTextAction as TextAction | null;
  if (cancel) {
    if (edited) putBack(ctx, edited);
  } else {
    const box = parts.readTextBox?.() ?? null;
    if (box && box.text.trim() !== '') {
      store.addTextAction?.(
        box.text,
        at.x,
        at.y,
        undefined,
        box.fontSize,
        page.textBoxColor,
        page.textBoxOutline,
        page.textBoxRotation,
        page.textBoxStretchX,
      );
    }
  }
  closeTextBox(ctx);
}

/** Closes the box without committing; a text taken out for re-editing is put back. */
export function dropTextBox(ctx: PageContext): void {
  if (!textBoxOpen(ctx.page)) return;
  if (ctx.page.editedTextAction) commitTextBox(ctx, true);
  else closeTextBox(ctx);
}

function leaveSession(ctx: PageContext): void {
  const { page, store, parts, pointer } = ctx;
  ctx.layout.rememberViewport();
  pointer.abortInteractions();
  parts.resetVDoubleTap?.();
  ctx.widthSave.flush();
  syncWhiteboardOff(ctx);
  page.pointerOverToolbar = false;
  page.toolbarDragging = false;
  page.showToolbarPopup = false;
  page.toolbarHiddenForZoom = false;
  if (page.preserveDrawings) {
    pointer.cancelSelectionInteraction();
    store.clearSelection?.();
  } else {
    store.hardReset();
    recordAction('canvas hard reset', { reason: 'exit-drawing' });
  }
}

/** The steps of a drawing entry that must not hold up the listener. */
async function settleEntry(ctx: PageContext, previous: OverlayMode): Promise<void> {
  const { page, parts, pointer } = ctx;
  // The cursor needs only the pointer's position, not the settled layout.
  void ctx.layout.settleLayout();
  await pointer.seedPointerPosition();
  page.pointerSeeded = true;
  ctx.refreshCursor();
  if (pointer.screenKnown) ctx.pointerScreen.emitNow();
  if (previous !== 'penetration' && page.showToolbarPopup) parts.reopenToolbarPopupAtPointer?.();
}

function enterDrawing(ctx: PageContext, previous: OverlayMode): void {
  const { page, store, parts, pointer } = ctx;
  page.pointerOverToolbar = false;
  page.toolbarDragging = false;
  if (previous === 'hidden' || previous === 'preserved') {
    if (!toolbarPinned(page)) page.showToolbarPopup = false;
    if (page.autoRevertToPen) {
      store.currentTool.value = 'pen';
      pointer.toolBeforeModifier = null;
    }
    if (!parts.zoomStarting?.()) applyDefaultEntry(ctx);
  }
  void settleEntry(ctx, previous);
}

export function applyOverlayMode(ctx: PageContext, mode: OverlayMode): void {
  const { page, store, parts, pointer } = ctx;
  const previous = page.lastOverlayMode;
  page.lastOverlayMode = mode;
  if (mode !== 'drawing' && (zoomActive(page) || parts.zoomStarting?.())) {
    parts.leaveZoomView?.('mode-change');
    if (mode === 'penetration') parts.restoreToolbarAfterZoom?.();
    else page.toolbarHiddenForZoom = false;
  }
  recordSession('overlay mode changed', { from: previous, to: mode });
  page.penetrationMode = mode === 'penetration';
  page.preservedMode = mode === 'preserved';
  if (mode === 'drawing') {
    page.pointerSeeded = false;
    page.layoutReady = false;
  } else if (mode === 'hidden' || mode === 'preserved') {
    page.pointerSeeded = true;
  }
  page.active = mode === 'drawing';
  if (mode === 'preserved') commitTextBox(ctx);
  dropTextBox(ctx);

  if (mode === 'hidden' || mode === 'preserved') leaveSession(ctx);
  else if (mode === 'drawing') enterDrawing(ctx, previous);
  else {
    pointer.abortInteractions();
    store.clearSelection?.();
  }
  ctx.syncOverlayState();
}

/** "clear-drawing": true clears as one undo step; anything else throws the drawing away. */
export function onClearDrawing(ctx: PageContext, payload: unknown): void {
  const { store, pointer } = ctx;
  const busy = pointer.interactionInProgress;
  if (payload === true) {
    if (busy) pointer.finishInteractions();
    store.clearAll();
    recordAction('canvas cleared', { reason: 'clear-drawing-event' });
  } else {
    if (busy) pointer.abortInteractions();
    store.hardReset();
    recordAction('canvas hard reset', { reason: 'clear-drawing-event' });
  }
  ctx.syncOverlayState();
}
