// What the overlay page calls of the keyboard, toolbar popup, whiteboard, capture hand-over
// and zoom. Those modules fill these in as they land; a missing one means that feature is
// not on this page yet, so its state never becomes active.
import type { SampleRect } from './engine/seams';

export type ZoomKeyResult =
  'exit' | 'resumePan' | 'zoomIn' | 'zoomOut' | 'copy' | 'lock' | 'lockAndPass' | 'block' | 'pass';

export interface ZoomKeyInput {
  phase: string;
  /** A text box is open or annotations are selected: Escape is theirs first. */
  localEscape: boolean;
  toolKey: 'current' | 'other' | null;
}

export type ZoomRestoreMode = 'hidden' | 'drawing' | 'penetration' | 'preserved';

export interface OverlayParts {
  // Keyboard.
  onKeyDown?(event: KeyboardEvent): void;
  onKeyUp?(event: KeyboardEvent): void;
  resetVDoubleTap?(): void;
  resetKeyboardState?(): void;
  /** Every press, left or right (a Ctrl held into it stays disarmed). */
  notePointerDown?(): void;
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
  enterWhiteboard?(options: { fromDefaultEntry: boolean }): void | Promise<void>;
  // Capture hand-over.
  onCapturePrepare?(payload: unknown): void;
  setCaptureLocalFrame?(frame: HTMLCanvasElement | null): void;
  clearCaptureLocalFrame?(): void;
  // Screen reads: the desktop under a page rectangle, for the mosaic.
  sampleRegion?(rect: SampleRect, options: { requireExclusion: boolean }): Promise<unknown>;
  // Zoom.
  zoomStarting?(): boolean;
  enterZoom?(restoreMode: ZoomRestoreMode): void;
  exitZoom?(reason: string): void;
  leaveZoomView?(reason: string): void;
  resumePanning?(reason: string, event?: WheelEvent): void;
  /** Zoom keys: what a key does in the zoom phase, and the layer's key operations. */
  classifyZoomKey?(event: KeyboardEvent, input: ZoomKeyInput): ZoomKeyResult;
  zoomExiting?(): boolean;
  zoomBy?(steps: number): void;
  lockAtPointer?(): void;
  copyZoomView?(reason: string): void;
  /** Sends the zoomed view as the capture frame; false when there is none to send. */
  submitZoomFrame?(): Promise<boolean>;
}
