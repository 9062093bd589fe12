// The keys of the overlay and toolbar pages. The overlay's in-session map is one handler built
// from the page's state and its commands, so that both the real page and the tests drive the
// same table; the small keyboard state decides when a Ctrl shortcut is live.
import {
  isCrosshairTool,
  isDoubleTap,
  toolForDigit,
  type TapState,
  type ToolId,
} from './toolModel';

/** The fields of a key event the handlers read; a browser KeyboardEvent is one. */
export interface KeyEventLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat: boolean;
  target?: EventTarget | null;
  preventDefault(): void;
}

export const DOUBLE_TAP_MS = 400;

/** One per page: whether Ctrl was pressed afresh, and the V taps. */
export class KeyboardState {
  modifierArmed = false;
  selectTap: TapState = { lastAt: 0 };
  selectModeCycledByTap = false;

  resetSelectTap(): void {
    this.selectTap.lastAt = 0;
    this.selectModeCycledByTap = false;
  }

  /** Every press, left or right: a Ctrl held into it never fires a shortcut afterwards. */
  notePointerDown(): void {
    this.modifierArmed = false;
    this.resetSelectTap();
  }

  noteKeyUp(key: string): void {
    if (isModifierKey(key)) this.modifierArmed = false;
  }

  reset(): void {
    this.modifierArmed = false;
    this.resetSelectTap();
  }
}

export const isModifierKey = (key: string): boolean => key === 'Control' || key === 'Meta';

const mod = (e: KeyEventLike): boolean => e.ctrlKey || e.metaKey;
const letter = (e: KeyEventLike): string => (e.key.length === 1 ? e.key.toUpperCase() : e.key);

/** The page state the map reads; the overlay passes getters over its own state. */
export interface SessionKeyState {
  readonly active: boolean;
  readonly penetrationMode: boolean;
  readonly preservedMode: boolean;
  readonly showToolbarPopup: boolean;
  readonly toolbarPinned: boolean;
  readonly textBoxOpen: boolean;
  currentTool: ToolId;
  readonly whiteboardMode: boolean;
  readonly isDrawing: boolean;
  readonly pointerHeld: boolean;
  readonly lastPointer: { x: number; y: number };
  mousePos: { x: number; y: number };
}

export interface SessionKeyActions {
  /** An action event of the keyboard; the page adds the reason. */
  record(message: string, detail?: Record<string, unknown>): void;
  cycleColor(direction: number): void;
  showToolTip(tool: ToolId): void;
  showSelectionTip(): void;
  showStampTip(): void;
  showEraserTip(): void;
  showPenTip(): void;
  showCrosshairTip(): void;
  cycleStampKind(): void;
  resetStampCounter(): void;
  cycleEraserMode(): void;
  cyclePenCursorStyle(): void;
  cycleCrosshairCursorStyle(): void;
  cycleShapeDash(direction: number): void;
  cycleShapeFill(direction: number): void;
  toggleShapeBorder(): void;
  toggleShapeMosaic(): void;
  nudgeSelected(dx: number, dy: number): boolean;
  selectAll(): void;
  toggleSelectAll(): void;
  /** Yields whether the mode changed. */
  cycleSelectionMode(): boolean;
  removeSelected(): void;
  hasSelection(): boolean;
  clearSelection(): void;
  undo(): void;
  redo(): void;
  togglePenetrationMode(): void;
  exitPenetrationMode(): void;
  enterWhiteboardMode(): void;
  exitWhiteboardMode(): void;
  copySelection(): void;
  paste(): void;
  toggleToolbarPopupVisible(): void;
  commitCurrentTextBox(cancel: boolean): void;
  exitDrawing(): void;
}

const ARROWS: Readonly<Record<string, readonly [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** The digit a key names, 1 to 8, also when Shift turns it into a sign. */
function digitOf(e: KeyEventLike): string | null {
  if (/^[1-8]$/.test(e.key)) return e.key;
  const m = /^Digit([1-8])$/.exec(e.code ?? '');
  return m ? (m[1] as string) : null;
}

function isPenetrationKey(e: KeyEventLike): boolean {
  if (mod(e)) return false;
  if (letter(e) === 'X') return true;
  return e.code === 'Backquote' && e.key.length === 1 && !e.altKey;
}

/** Builds the overlay's keydown handler for drawing, click-through and preserved modes. */
export function createSessionKeyHandler(
  state: SessionKeyState,
  actions: SessionKeyActions,
  keys: KeyboardState = new KeyboardState(),
  now: () => number = () => Date.now(),
): (e: KeyEventLike) => void {
  const armed = (e: KeyEventLike, withAlt: boolean): boolean =>
    mod(e) &&
    !e.shiftKey &&
    (withAlt || !e.altKey) &&
    !state.isDrawing &&
    !state.pointerHeld &&
    keys.modifierArmed;

  function selectTool(tool: ToolId, detail: Record<string, unknown> = { tool }): void {
    actions.record('tool selected', detail);
    state.currentTool = tool;
  }

  function onV(e: KeyEventLike): void {
    e.preventDefault();
    if (state.isDrawing || e.repeat) return;
    if (isDoubleTap(keys.selectTap, now(), DOUBLE_TAP_MS)) {
      if (keys.selectModeCycledByTap) actions.cycleSelectionMode();
      keys.selectModeCycledByTap = false;
      actions.toggleSelectAll();
      return;
    }
    if (state.currentTool === 'select') {
      keys.selectModeCycledByTap = actions.cycleSelectionMode();
      return;
    }
    keys.selectModeCycledByTap = false;
    selectTool('select');
    actions.showSelectionTip();
  }

  function onN(e: KeyEventLike): void {
    e.preventDefault();
    if (state.isDrawing) return;
    if (e.shiftKey) {
      // The counter's own event names the kind and the next label.
      state.currentTool = 'stamp';
      actions.resetStampCounter();
    } else if (state.currentTool === 'stamp') {
      actions.record('stamp kind cycled');
      actions.cycleStampKind();
    } else {
      selectTool('stamp');
      actions.showStampTip();
    }
  }

  function onDigit(e: KeyEventLike, digit: string): void {
    e.preventDefault();
    if (state.isDrawing) return;
    const tool = toolForDigit(digit) as ToolId;
    if (tool === state.currentTool && tool !== 'highlighter') {
      if (tool === 'pen') actions.cyclePenCursorStyle();
      else if (tool === 'eraser') actions.cycleEraserMode();
      else actions.cycleCrosshairCursorStyle();
      return;
    }
    selectTool(tool, { tool, key: digit });
    if (tool === 'pen') actions.showPenTip();
    else if (tool === 'eraser') actions.showEraserTip();
    else if (isCrosshairTool(tool)) actions.showCrosshairTip();
    else actions.showToolTip(tool);
  }

  /** Keys that still work while the toolbar popup is open; true when one acted. */
  function toolKeys(e: KeyEventLike): boolean {
    const k = letter(e);
    const plain = !mod(e) && !e.altKey;
    if (e.key === ' ') {
      if (state.toolbarPinned) return true;
      e.preventDefault();
      actions.record('toolbar popup toggled');
      state.mousePos = { ...state.lastPointer };
      actions.toggleToolbarPopupVisible();
    } else if (k === 'Q' || k === 'E') {
      e.preventDefault();
      const direction = k === 'Q' ? -1 : 1;
      actions.record('color cycled', { direction });
      actions.cycleColor(direction);
    } else if (k === 'D' && plain) {
      e.preventDefault();
      actions.cycleShapeDash(e.shiftKey ? -1 : 1);
    } else if ((k === 'F' || k === 'B' || k === 'M') && plain) {
      e.preventDefault();
      if (e.repeat) return true;
      if (k === 'F') actions.cycleShapeFill(e.shiftKey ? -1 : 1);
      else if (k === 'B') actions.toggleShapeBorder();
      else actions.toggleShapeMosaic();
    } else if (k === 'V' && !mod(e)) {
      onV(e);
    } else if (k === 'T') {
      e.preventDefault();
      if (state.isDrawing) return true;
      selectTool('text');
      actions.showToolTip('text');
    } else if (k === 'N' && !mod(e)) {
      onN(e);
    } else if (digitOf(e) !== null) {
      onDigit(e, digitOf(e) as string);
    } else if (k === 'W') {
      e.preventDefault();
      if (state.whiteboardMode) {
        actions.record('whiteboard exit requested');
        actions.exitWhiteboardMode();
      } else {
        actions.record('whiteboard enter requested');
        actions.enterWhiteboardMode();
      }
    } else if (isPenetrationKey(e)) {
      e.preventDefault();
      if (state.whiteboardMode) return true;
      actions.record('toggle penetration requested');
      actions.togglePenetrationMode();
    } else if (k === 'C' && armed(e, true)) {
      e.preventDefault();
      actions.copySelection();
    } else if (k === 'V' && armed(e, false)) {
      e.preventDefault();
      actions.record('paste requested');
      actions.paste();
    } else if (k === 'A' && armed(e, false)) {
      e.preventDefault();
      actions.record('selection all requested', { shortcut: 'mod+a' });
      actions.selectAll();
    } else {
      return false;
    }
    return true;
  }

  /** Keys that act on the drawing; dead while the toolbar popup is open. */
  function editKeys(e: KeyEventLike): void {
    const k = letter(e);
    const arrow = ARROWS[e.key];
    if (arrow && !mod(e) && !e.altKey) {
      if (!actions.hasSelection() || state.isDrawing) return;
      e.preventDefault();
      const step = e.shiftKey ? 10 : 1;
      const dx = arrow[0] * step;
      const dy = arrow[1] * step;
      if (actions.nudgeSelected(dx, dy)) actions.record('selection nudged', { dx, dy });
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      if (!actions.hasSelection()) return;
      actions.record('selection deleted', { key: e.key });
      actions.removeSelected();
    } else if (k === 'Z' && mod(e)) {
      e.preventDefault();
      if (e.shiftKey) {
        actions.record('redo', { shortcut: 'mod+shift+z' });
        actions.redo();
      } else {
        actions.record('undo', { shortcut: 'mod+z' });
        actions.undo();
      }
    } else if (k === 'Y' && mod(e) && !e.shiftKey) {
      e.preventDefault();
      actions.record('redo', { shortcut: 'mod+y' });
      actions.redo();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      if (actions.hasSelection()) {
        actions.record('selection cleared', { shortcut: 'escape' });
        actions.clearSelection();
      } else if (state.whiteboardMode) {
        actions.record('whiteboard exit requested', { shortcut: 'escape' });
        actions.exitWhiteboardMode();
      } else {
        actions.record('exit drawing requested', { shortcut: 'escape' });
        actions.exitDrawing();
      }
    }
  }

  return (e: KeyEventLike) => {
    if (e.key === 'Escape' && e.repeat) return;
    if (!state.active) {
      if (e.key !== 'Escape') return;
      if (state.penetrationMode) {
        e.preventDefault();
        actions.record('penetration exited', { shortcut: 'escape' });
        actions.exitPenetrationMode();
      } else if (state.preservedMode) {
        e.preventDefault();
        actions.record('preserved layer dismissed', { shortcut: 'escape' });
        actions.exitDrawing();
      }
      return;
    }

    if (isModifierKey(e.key) && !state.pointerHeld) keys.modifierArmed = true;
    const plainV =
      letter(e) === 'V' && !mod(e) && !e.repeat && !state.isDrawing && !state.textBoxOpen;
    if (!plainV) keys.resetSelectTap();
    if (e.key === 'Alt') e.preventDefault();

    if (state.textBoxOpen) {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      actions.record('text box cancelled');
      actions.commitCurrentTextBox(true);
      return;
    }
    if (toolKeys(e)) return;
    if (state.showToolbarPopup && !state.toolbarPinned) return;
    editKeys(e);
  };
}

export type ToolbarKeyAction = { type: 'copyShortcut' } | { type: 'paste' } | { type: 'selectAll' };

export interface ToolbarKeyHost {
  readonly toolbarPinned: boolean;
  sendAction(action: ToolbarKeyAction): void;
  closePopup(): void;
}

function isFormField(target: EventTarget | null | undefined): boolean {
  const tag = (target as { tagName?: unknown } | null | undefined)?.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}

/** The toolbar window's keydown handler: its three Ctrl shortcuts travel to the overlay. */
export function createToolbarKeyHandler(host: ToolbarKeyHost): (e: KeyEventLike) => void {
  return (e) => {
    if (isFormField(e.target)) return;
    e.preventDefault();
    const k = letter(e);
    if (k === 'C' && mod(e) && !e.shiftKey) host.sendAction({ type: 'copyShortcut' });
    else if (k === 'V' && mod(e) && !e.shiftKey && !e.altKey) host.sendAction({ type: 'paste' });
    else if (k === 'A' && mod(e) && !e.shiftKey && !e.altKey)
      host.sendAction({ type: 'selectAll' });
    else if (e.key === ' ' && !host.toolbarPinned) host.closePopup();
  };
}
