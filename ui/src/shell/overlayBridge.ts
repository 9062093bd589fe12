// The events the overlay page and the toolbar page send each other over the shell's bus.
// The native side relays them in order per sender and never reads them. The bridge is
// already loaded by every page, so it is imported here rather than on first use.
import type { TextOutline } from '../shared/toolModel';
import { emit } from './bridge';

export const OVERLAY_STATE_SYNC = 'overlay-state-sync';
export const OVERLAY_STATE_REQUEST = 'overlay-state-request';
export const TOOLBAR_ACTION = 'toolbar-action';
export const TOOLBAR_WINDOW_CLOSED = 'toolbar-window-closed';
export const TOOLBAR_PANEL_HOVER = 'toolbar-panel-hover';
export const TOOLBAR_DRAGGING = 'toolbar-dragging';
export const TOOLBAR_POINTER_UP = 'toolbar-pointer-up';
export const TOOLBAR_PANEL_HEIGHT = 'toolbar-panel-height';
export const OVERLAY_POINTER_SCREEN = 'overlay-pointer-screen';
export const PIN_POINTER_HOVER = 'pin-pointer-hover';

/** The overlay's drawing state as the toolbar mirrors it. */
export interface OverlayStateSync {
  currentTool: string;
  currentColor: string;
  lineWidth: number;
  textOutline: TextOutline;
  whiteboardMode: boolean;
  penetrationMode: boolean;
  canUndo: boolean;
  canRedo: boolean;
  canClear: boolean;
  zoomActive: boolean;
  selectionMode: string;
}

/** A request of the toolbar to the overlay page. */
export type ToolbarAction =
  | { type: 'selectTool'; tool: string }
  | { type: 'selectColor'; color: string }
  | { type: 'updateLineWidth'; width: number }
  | { type: 'updateTextOutline'; textOutline: TextOutline }
  | {
      type:
        | 'undo'
        | 'redo'
        | 'clearAll'
        | 'toggleWhiteboard'
        | 'copy'
        | 'togglePin'
        | 'exitDrawing'
        | 'copyShortcut'
        | 'paste'
        | 'selectAll'
        | 'togglePenetration';
    };

export type ToolbarActionType = ToolbarAction['type'];

/** Sends a page-to-page event without waiting for delivery; every send goes out in call order. */
export function sendOverlayEvent(name: string, payload?: unknown): void {
  emit(name, payload).catch(() => undefined);
}

export function emitToolbarAction(action: ToolbarAction): void {
  sendOverlayEvent(TOOLBAR_ACTION, action);
}

export function emitOverlayStateSync(state: OverlayStateSync): void {
  sendOverlayEvent(OVERLAY_STATE_SYNC, state);
}

export function emitToolbarPanelHeight(height: number): void {
  sendOverlayEvent(TOOLBAR_PANEL_HEIGHT, Math.ceil(height));
}
