// The overlay's side of the toolbar mirror: the state snapshot, and the pointer's screen
// position at most once per frame.
import {
  emitOverlayStateSync,
  OVERLAY_POINTER_SCREEN,
  sendOverlayEvent,
  type OverlayStateSync,
} from '../shell/overlayBridge';
import type { OverlayPageState } from './pageState';
import { sessionActive, zoomActive } from './pageState';
import type { PageStore } from './pageStore';

export type { OverlayStateSync };

export function stateSnapshot(page: OverlayPageState, store: PageStore): OverlayStateSync {
  return {
    currentTool: store.currentTool.value,
    currentColor: store.currentColor.value,
    lineWidth: store.lineWidth.value,
    textOutline: { ...page.textOutline },
    whiteboardMode: page.whiteboardMode,
    penetrationMode: page.penetrationMode,
    canUndo: store.canUndo.value,
    canRedo: store.canRedo.value,
    canClear: store.canClear.value,
    zoomActive: zoomActive(page),
    selectionMode: store.selectionMode.value,
  };
}

/** Sends the snapshot while drawing or click-through; never waits for delivery. */
export function syncOverlayState(page: OverlayPageState, store: PageStore): void {
  if (!sessionActive(page)) return;
  emitOverlayStateSync(stateSnapshot(page, store));
}

export interface FrameTimers {
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export class PointerScreenEmitter {
  private frame: unknown = null;

  constructor(
    private readonly position: () => { x: number; y: number } | null,
    private readonly timers: FrameTimers,
  ) {}

  /** One emission at the next frame, however many moves come before it. */
  schedule(): void {
    if (this.frame !== null) return;
    this.frame = this.timers.requestFrame(() => {
      this.frame = null;
      this.emitNow();
    });
  }

  emitNow(): void {
    const p = this.position();
    if (p) sendOverlayEvent(OVERLAY_POINTER_SCREEN, { x: p.x, y: p.y });
  }

  cancel(): void {
    if (this.frame !== null) this.timers.cancelFrame(this.frame);
    this.frame = null;
  }
}
