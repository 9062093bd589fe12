// What the overlay page calls of the keyboard, toolbar popup, whiteboard, capture hand-over
// and zoom. Those modules fill these in as they land; a missing one means that feature is
// not on this page yet, so its state never becomes active.
import type { SampleRect } from './engine/seams';

export type ZoomRestoreMode = 'hidden' | 'drawing' | 'penetration' | 'preserved';

export interface OverlayParts {
  // Keyboard.
  onKeyDown?(event: KeyboardEvent): void;
  onKeyUp?(event: KeyboardEvent): void;
  resetVDoubleTap?(): void;
  resetKeyboardState?(): void;
  // Toolbar visibility and popup.
  applyToolbarVisibility?(visibility: string): void;
  closeToolbarPopup?(): void;
  /** Space: opens the popup at the pointer, or closes it. */
  toggleToolbarPopup?(): void;
  reopenToolbarPopupAtPointer?(): void;
  /** Zoom start: the toolbar goes away until zoom ends. */
  hideToolbarForZoom?(): void;
  restoreToolbarAfterZoom?(): void;
  handleToolbarAction?(action: unknown): void;
  // Selection-mode write-back.
  selectionModeSavePending?(): boolean;
  flushSelectionModeSave?(): void;
  // Text box: what the open box holds now.
  readTextBox?(): { text: string; fontSize: number } | null;
  // Whiteboard.
  enterWhiteboard?(options: { fromDefaultEntry: boolean }): void;
  // Capture hand-over.
  onCapturePrepare?(payload: unknown): void;
  clearCaptureLocalFrame?(): void;
  // Screen reads: the desktop under a page rectangle, for the mosaic.
  sampleRegion?(rect: SampleRect, options: { requireExclusion: boolean }): Promise<unknown>;
  // Zoom.
  zoomStarting?(): boolean;
  enterZoom?(restoreMode: ZoomRestoreMode): void;
  exitZoom?(reason: string): void;
  leaveZoomView?(reason: string): void;
  resumePanning?(reason: string, event: WheelEvent): void;
}
