// What pointer handling needs of the page, and the pointer event as it reads it.
import type { Pt } from '../engine/geometry';
import type { OverlayPageState } from '../pageState';
import type { OverlayParts } from '../parts';
import type { PageStore } from '../pageStore';
import type { Toast } from '../toasts';

/** The fields of a pointer event the handlers read; a browser PointerEvent is one. */
export interface PointerEventLike {
  type?: string;
  pointerId: number;
  button: number;
  buttons: number;
  clientX: number;
  clientY: number;
  screenX: number;
  screenY: number;
  pressure: number;
  pointerType: string;
  timeStamp: number;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  getCoalescedEvents?(): PointerEventLike[];
  preventDefault?(): void;
}

export interface WheelEventLike {
  deltaY: number;
  ctrlKey: boolean;
  clientX: number;
  clientY: number;
  preventDefault(): void;
}

export interface PointerPosition {
  x: number;
  y: number;
  screenX: number;
  screenY: number;
}

export interface CanvasReport {
  bitmapW: number;
  bitmapH: number;
  cssW: number;
  cssH: number;
  canvasDpr: number | null;
}

export interface PointerHost {
  store: PageStore;
  page: OverlayPageState;
  parts: OverlayParts;
  toast: Toast;
  ensureReadyForPress(buttonMask: number): Promise<boolean>;
  /** Pointer capture on the live canvas; a pointer the browser already dropped is ignored. */
  capturePointer(pointerId: number): void;
  releasePointer(pointerId: number): void;
  raiseToolbar(): Promise<unknown>;
  commitTextBox(cancel?: boolean): void;
  moveCursor(x: number, y: number): void;
  scheduleLineWidthSave(): void;
  /** Sends the pointer's screen position at the next frame, once per frame. */
  emitPointerScreenSoon(): void;
  fetchPointerPosition(): Promise<PointerPosition | null>;
  /** CSS pixels times this ratio are logical pixels. */
  cssToLogical(): number;
  now(): number;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
  /** Resolves after the page has rendered its latest state. */
  nextRender(): Promise<void>;
  devicePixelRatio(): number;
  effectiveDpr(): number;
  canvasReport(): CanvasReport | null;
  /** The browser's raw pen updates, where it has them. */
  rawUpdates: {
    supported: boolean;
    add(listener: (event: PointerEventLike) => void): void;
    remove(listener: (event: PointerEventLike) => void): void;
  };
}

export const CLICK_THRESHOLD_SQ = 25;
export const LASSO_SPACING_SQ = 4;
export const DOUBLE_RIGHT_CLICK_MS = 400;
export const DOUBLE_RIGHT_CLICK_PX = 8;
export const RIGHT_CLICK_MUTE_MS = 550;

export const pointOf = (e: { clientX: number; clientY: number }): Pt => ({
  x: e.clientX,
  y: e.clientY,
});

export const distSq = (a: Pt, b: Pt): number => (a.x - b.x) ** 2 + (a.y - b.y) ** 2;
