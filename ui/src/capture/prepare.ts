// The overlay page's answer to "capture-prepare": settle whatever is being edited and hand
// the drawing (or, while zoomed, the zoomed view) to the core, so the frozen frame holds it.
// The drawing page supplies what it knows through the hooks; this module owns the hand-over.

import { command } from '../shell/commands';

/** What submit_capture_ink carries: an image text (PNG or raw RGBA) and where it lies. */
export interface CaptureInkArgs {
  pngBase64: string | null;
  rgbaBase64?: string | null;
  width?: number;
  height?: number;
  offsetX?: number;
  offsetY?: number;
  canvasWidth?: number;
  canvasHeight?: number;
}

/** The page's exported ink: one of the two image texts, and where the cut lies. */
export interface CaptureInkExport {
  pngBase64?: string;
  rgbaBase64?: string;
  width: number;
  height: number;
  offsetX: number;
  offsetY: number;
  canvasWidth?: number;
  canvasHeight?: number;
}

export interface CapturePrepareHooks {
  /** Drops a frame the page rendered itself (the zoom's). */
  clearCaptureLocalFrame(): void;
  /** A zoom being entered but not active yet. */
  zoomStarting(): boolean;
  leaveZoom(reason: 'capture'): void;
  zoomed(): boolean;
  markCapturing(): void;
  commitText(): void;
  endPointerInteraction(): void;
  clearSelection(): void;
  closeTextBox(): void;
  dismissToolHints(): void;
  /** Sends the zoomed view with submit_capture_frame; false when there was none to send. */
  submitZoomedView(): Promise<boolean>;
  /** The ink layer cut to the drawn pixels, or null when nothing is drawn. */
  exportInk(): CaptureInkExport | null;
}

/** An export as the command takes it: the missing image text as null. */
export function inkArgs(layer: CaptureInkExport): CaptureInkArgs {
  return {
    pngBase64: layer.pngBase64 ?? null,
    rgbaBase64: layer.rgbaBase64 ?? null,
    width: layer.width,
    height: layer.height,
    offsetX: layer.offsetX,
    offsetY: layer.offsetY,
    canvasWidth: layer.canvasWidth,
    canvasHeight: layer.canvasHeight,
  };
}

const NOTHING: CaptureInkArgs = { pngBase64: null };

async function submitInk(args: CaptureInkArgs): Promise<void> {
  try {
    await command('submit_capture_ink', args);
    return;
  } catch (error) {
    console.error('Failed to submit capture ink:', error);
  }
  try {
    await command('submit_capture_ink', args);
  } catch (error) {
    console.error('Failed to submit capture ink:', error);
  }
}

/** The prepare step; a second trigger while one runs (the event and its DOM twin) is ignored. */
export function createCapturePrepare(hooks: CapturePrepareHooks): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    running = true;
    try {
      hooks.clearCaptureLocalFrame();
      if (hooks.zoomStarting()) hooks.leaveZoom('capture');
      hooks.markCapturing();
      hooks.commitText();
      hooks.endPointerInteraction();
      hooks.clearSelection();
      hooks.closeTextBox();
      hooks.dismissToolHints();
      if (hooks.zoomed() && (await hooks.submitZoomedView())) return;
      let ink: CaptureInkArgs | null = null;
      try {
        const layer = hooks.exportInk();
        ink = layer ? inkArgs(layer) : null;
      } catch (error) {
        console.error('Failed to export capture ink:', error);
      }
      await submitInk(ink ?? NOTHING);
    } finally {
      running = false;
    }
  };
}
