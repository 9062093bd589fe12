// The overlay window's key listeners: capture and zoom take keys first, then the shared
// session key map runs against this page's state and commands.
import { recordAction } from '../shell/diagnostics';
import {
  createSessionKeyHandler,
  isModifierKey,
  KeyboardState,
  type KeyEventLike,
  type SessionKeyActions,
  type SessionKeyState,
} from '../shared/keyboard';
import { TOOLS, type ToolId } from '../shared/toolModel';
import type { PageContext } from './context';
import { commitTextBox } from './modes';
import { textBoxOpen, toolbarPinned, zoomActive } from './pageState';
import type { ZoomKeyResult } from './parts';
import type { SessionCommands } from './sessionCommands';
import type { StyleCommands } from './styleCommands';

const REASON = 'keyboard';

const isReshapeModifier = (e: KeyEventLike): boolean =>
  ['Shift', 'Alt'].includes(e.key) ||
  ['ShiftLeft', 'ShiftRight', 'AltLeft', 'AltRight'].includes(e.code ?? '');

export interface KeyboardDeps {
  ctx: PageContext;
  style: StyleCommands;
  session: SessionCommands;
  captureActive(): boolean;
  now(): number;
}

export function installKeyboard({ ctx, style, session, captureActive, now }: KeyboardDeps) {
  const { page, store, parts } = ctx;
  const pointer = () => ctx.pointer;
  const keys = new KeyboardState();

  const hasSelection = (): boolean =>
    store.selectedActions.value.length > 0 ||
    pointer().flags.marqueeActive ||
    (pointer().flags.dragInProgress && store.currentTool.value === 'select');

  const clearHoverFlags = () => {
    pointer().flags.handleHover = false;
    pointer().flags.selectionMoveHover = false;
  };

  const state: SessionKeyState = {
    get active() {
      return page.active;
    },
    get penetrationMode() {
      return page.penetrationMode;
    },
    get preservedMode() {
      return page.preservedMode;
    },
    get showToolbarPopup() {
      return page.showToolbarPopup;
    },
    get toolbarPinned() {
      return toolbarPinned(page);
    },
    get textBoxOpen() {
      return textBoxOpen(page);
    },
    get currentTool() {
      return store.currentTool.value;
    },
    set currentTool(tool: ToolId) {
      store.currentTool.value = tool;
    },
    get whiteboardMode() {
      return page.whiteboardMode;
    },
    get isDrawing() {
      return store.isDrawing.value;
    },
    get pointerHeld() {
      return page.pointerHeld;
    },
    get lastPointer() {
      return pointer().lastClient;
    },
    get mousePos() {
      return page.mousePos;
    },
    set mousePos(p) {
      page.mousePos = p;
    },
  };

  const actions: SessionKeyActions = {
    record: (message, detail) => recordAction(message, { reason: REASON, ...detail }),
    cycleColor: (direction) => style.cycleColor(direction, REASON),
    showToolTip: style.showToolTip,
    showSelectionTip: style.showSelectionTip,
    showStampTip: style.showStampTip,
    showEraserTip: style.showEraserTip,
    showPenTip: style.showPenTip,
    showCrosshairTip: style.showCrosshairTip,
    cycleStampKind: style.cycleStampKind,
    resetStampCounter: () => style.resetStampCounter(REASON),
    cycleEraserMode: () => style.cycleEraserMode(REASON),
    cyclePenCursorStyle: () => style.cyclePenCursorStyle(REASON),
    cycleCrosshairCursorStyle: () => style.cycleCrosshairCursorStyle(REASON),
    cycleShapeDash: (direction) => style.cycleShapeDash(direction, REASON),
    cycleShapeFill: (direction) => style.cycleShapeFill(direction, REASON),
    toggleShapeBorder: () => style.toggleShapeBorder(REASON),
    toggleShapeMosaic: () => void style.toggleShapeMosaic(REASON),
    nudgeSelected: (dx, dy) => store.nudgeSelected(dx, dy),
    selectAll: () => void style.selectAllWithTip(REASON),
    toggleSelectAll: () => void style.toggleSelectAllWithTip(REASON),
    cycleSelectionMode: () => style.cycleSelectionModeWithTip(REASON),
    removeSelected: () => {
      pointer().cancelSelectionInteraction();
      store.removeSelected();
      clearHoverFlags();
    },
    hasSelection,
    clearSelection: () => {
      pointer().cancelSelectionInteraction();
      const before = [...store.selectedActions.value];
      store.clearSelection();
      store.pushSelectionUndo(before);
      clearHoverFlags();
    },
    undo: () => store.undo(),
    redo: () => store.redo(),
    togglePenetrationMode: session.togglePenetrationMode,
    exitPenetrationMode: session.exitPenetrationMode,
    enterWhiteboardMode: () => void session.enterWhiteboard(),
    exitWhiteboardMode: session.exitWhiteboard,
    copySelection: () => void session.copySelectionOrScreen(REASON),
    paste: () => session.paste(REASON),
    toggleToolbarPopupVisible: () => parts.toggleToolbarPopup?.(),
    commitCurrentTextBox: (cancel) => commitTextBox(ctx, cancel),
    exitDrawing: () => session.exitDrawing(REASON),
  };

  const sessionKeys = createSessionKeyHandler(state, actions, keys, now);

  function toolKeyOf(e: KeyEventLike): 'current' | 'other' | null {
    if (e.key.length !== 1) return null;
    const tool = TOOLS.find((info) => info.key === e.key.toUpperCase());
    if (!tool) return null;
    return tool.id === store.currentTool.value ? 'current' : 'other';
  }

  /** True when the zoom layer took the key. */
  function zoomKeys(e: KeyboardEvent): boolean {
    if (parts.zoomExiting?.() || (e.key === 'Escape' && e.repeat)) return true;
    const result: ZoomKeyResult =
      parts.classifyZoomKey?.(e, {
        phase: page.zoomPhase,
        localEscape: textBoxOpen(page) || store.selectedActions.value.length > 0,
        toolKey: toolKeyOf(e),
      }) ?? 'pass';
    switch (result) {
      case 'exit':
        e.preventDefault();
        parts.exitZoom?.(REASON);
        return true;
      case 'resumePan':
        e.preventDefault();
        parts.resumePanning?.(REASON);
        return true;
      case 'zoomIn':
      case 'zoomOut':
        e.preventDefault();
        parts.zoomBy?.(result === 'zoomIn' ? 1 : -1);
        return true;
      case 'copy':
        e.preventDefault();
        if (!e.repeat) parts.copyZoomView?.(REASON);
        return true;
      case 'lock':
        e.preventDefault();
        parts.lockAtPointer?.();
        return true;
      case 'lockAndPass':
        parts.lockAtPointer?.();
        return false;
      case 'block':
        e.preventDefault();
        return true;
      default:
        return false;
    }
  }

  function rerunReshape(e: KeyEventLike): void {
    const p = pointer();
    if (p.flags.reshaping && isReshapeModifier(e)) {
      store.updateReshape(p.lastClient, e.shiftKey, e.altKey);
    }
  }

  parts.onKeyDown = (e) => {
    if (captureActive() || page.screenGrabActive) return;
    if (zoomActive(page) && zoomKeys(e)) return;
    if (isModifierKey(e.key) || e.ctrlKey) pointer().flags.modifierDown = e.ctrlKey;
    rerunReshape(e);
    sessionKeys(e);
  };
  parts.onKeyUp = (e) => {
    keys.noteKeyUp(e.key);
    if (e.key === 'Alt') e.preventDefault();
    if (isModifierKey(e.key)) pointer().flags.modifierDown = false;
    if (captureActive() || page.screenGrabActive) return;
    rerunReshape(e);
  };
  parts.resetVDoubleTap = () => keys.resetSelectTap();
  parts.resetKeyboardState = () => keys.reset();
  parts.notePointerDown = () => keys.notePointerDown();
  parts.enterWhiteboard = (options) => session.enterWhiteboard(options);
  parts.selectionModeSavePending = style.selectionModeSavePending;
  parts.flushSelectionModeSave = style.flushSelectionModeSave;

  return { keys };
}
