// The zoom mode of the overlay page: freeze the screen (or the whiteboard), magnify it
// around the pointer, draw on the still view, merge those drawings into the frozen image,
// and come back out with the annotations from before.
import { reactive, shallowRef } from 'vue';
import { command, commandForBytes, commandWithBytes } from '../../shell/commands';
import { recordAction, recordDiagnostic, recordSession } from '../../shell/diagnostics';
import { t } from '../../shell/i18n';
import { whiteboardBackgroundColor } from '../../shared/generalSettings';
import type { PageContext } from '../context';
import { commitTextBox } from '../modes';
import { textBoxOpen, zoomActive } from '../pageState';
import type { ZoomRestoreMode } from '../parts';
import { decodeFrameReply, frameCanvas, frameSizeHeaders, type DecodedFrame } from '../screenRead';
import { zoomHintAllowed } from '../toasts';
import {
  scaleLabel,
  scaleRect,
  startScale,
  type Point,
  type Rect,
  type ZoomLimit,
} from './zoomMath';

const READY_POLL_MS = 16;
const READY_WAIT_MS = 1500;
const LOCAL_FRAME_WAIT_MS = 50;

/** What the flow calls on the mounted view (the ZoomLayer component). */
export interface ZoomLayerHandle {
  zoomBy(steps: number, count?: number): void;
  zoomByWheel(e: { deltaY: number; deltaMode: number }): void;
  viewCanvas(): HTMLCanvasElement | null;
  viewRect(): Rect;
  refresh(): void;
  lockAtPointer(): void;
  animateOut(): Promise<void>;
}

export interface ZoomFlowOptions {
  ctx: PageContext;
  layer(): ZoomLayerHandle | null;
  /** The canvas with the committed drawings. */
  drawingCanvas(): HTMLCanvasElement | null;
  captureActive(): boolean;
  layoutReady(): boolean;
  setLocalFrame(frame: HTMLCanvasElement | null): void;
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => window.setTimeout(resolve, ms));
}

function newCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function createZoomFlow(o: ZoomFlowOptions) {
  const { ctx } = o;
  const { page, store, parts, toast } = ctx;
  const view = reactive({
    initialFocus: { x: 0, y: 0 } as Point,
    initialScale: 2,
  });
  const source = shallowRef<HTMLCanvasElement | null>(null);
  let starting = false;
  let sequence = 0;
  let exiting = false;
  let lastScale: number | null = null;
  let stashed: ReturnType<typeof store.stashScene> | null = null;
  let drawingsMerged = false;
  let restoreMode: ZoomRestoreMode = 'drawing';

  /** Drawing, and no capture or other screen read running: the screen may be read. */
  function readable(): boolean {
    return (
      page.active &&
      !page.penetrationMode &&
      !page.preservedMode &&
      !o.captureActive() &&
      !page.screenGrabActive
    );
  }

  /** Polls until `ready` holds; false when a newer start or a leave came first. */
  async function waitUntil(seq: number, deadline: number, ready: () => boolean): Promise<boolean> {
    for (;;) {
      if (seq !== sequence) return false;
      if (ready()) return true;
      if (performance.now() >= deadline) throw new Error('drawing session not ready');
      await sleep(READY_POLL_MS);
    }
  }

  /** The frozen screen as a frame, or null in the whiteboard, which has no screen behind it. */
  async function readZoomFrame(): Promise<DecodedFrame | null> {
    if (page.whiteboardMode) return null;
    const frame = decodeFrameReply(await commandForBytes('zoom_capture'));
    if (!frame) throw new Error('Malformed zoom frame');
    return frame;
  }

  /** The frame (or the whiteboard) with the drawings of the moment on top. */
  function zoomSourceOf(frame: DecodedFrame | null): HTMLCanvasElement {
    const drawing = o.drawingCanvas();
    let canvas: HTMLCanvasElement | null;
    if (!frame) {
      const w = drawing?.width || Math.round(window.innerWidth * (window.devicePixelRatio || 1));
      const h = drawing?.height || Math.round(window.innerHeight * (window.devicePixelRatio || 1));
      canvas = newCanvas(Math.max(1, w), Math.max(1, h));
      const c = canvas.getContext('2d');
      if (!c) throw new Error('2D canvas unavailable');
      c.fillStyle = whiteboardBackgroundColor(page.whiteboardBackground);
      c.fillRect(0, 0, canvas.width, canvas.height);
    } else {
      canvas = frameCanvas(frame, newCanvas);
      if (!canvas) throw new Error('2D canvas unavailable');
    }
    const c = canvas.getContext('2d');
    if (drawing && drawing.width > 0 && drawing.height > 0 && c) {
      c.drawImage(drawing, 0, 0, canvas.width, canvas.height);
    }
    return canvas;
  }

  async function captureZoomSource(): Promise<HTMLCanvasElement> {
    return zoomSourceOf(await readZoomFrame());
  }

  async function enterZoom(mode: ZoomRestoreMode): Promise<void> {
    const seq = ++sequence;
    starting = true;
    restoreMode = mode;
    parts.hideToolbarForZoom?.();
    try {
      const deadline = performance.now() + READY_WAIT_MS;
      if (!(await waitUntil(seq, deadline, readable))) return;
      commitTextBox(ctx);
      ctx.pointer.abortInteractions();
      // The screen is read while the page's layout settles; the view waits for both.
      const frame = readZoomFrame();
      frame.catch(() => {});
      if (!(await waitUntil(seq, deadline, o.layoutReady))) return;
      const canvas = zoomSourceOf(await frame);
      if (seq !== sequence || !page.active) return;
      stashed = store.stashScene();
      drawingsMerged = false;
      view.initialScale = startScale(lastScale);
      view.initialFocus = { ...page.mousePos };
      source.value = canvas;
      page.zoomPhase = 'pan';
      recordSession('zoom entered', { from: mode, whiteboard: page.whiteboardMode });
      if (zoomHintAllowed()) toast.showMessage(t('overlay.zoomHint'));
    } catch (error) {
      if (seq !== sequence) return;
      console.error('Zoom failed:', error);
      recordDiagnostic('zoom', 'zoom start failed', { error: String(error) }, 'error');
      leaveZoomView('start-failed');
      restoreModeAfterZoom();
      toast.showMessage(t('overlay.zoomFailed'));
    } finally {
      if (seq === sequence) starting = false;
    }
  }

  function leaveZoomView(reason: string): void {
    sequence++;
    starting = false;
    exiting = false;
    command('zoom_release_pins').catch((error: unknown) =>
      console.error('Failed to show pins after zoom:', error),
    );
    if (!zoomActive(page) && !stashed) return;
    ctx.pointer.abortInteractions();
    if (textBoxOpen(page)) commitTextBox(ctx, true);
    page.zoomPhase = 'off';
    source.value = null;
    if (stashed) store.restoreScene(stashed);
    stashed = null;
    recordSession('zoom exited', { reason });
    ctx.syncOverlayState();
  }

  function restoreModeAfterZoom(): void {
    const mode = restoreMode;
    restoreMode = 'drawing';
    command('zoom_finish', { restoreMode: mode }).catch((error: unknown) =>
      console.error('Failed to restore overlay mode after zoom:', error),
    );
    if (mode === 'drawing' || mode === 'penetration') parts.restoreToolbarAfterZoom?.();
    else page.toolbarHiddenForZoom = false;
  }

  async function exitZoom(reason: string): Promise<void> {
    if (exiting) return;
    const layer = o.layer();
    if (page.zoomPhase === 'pan' && layer) {
      const seq = sequence;
      exiting = true;
      await layer.animateOut();
      exiting = false;
      if (seq !== sequence) return;
    }
    const discarded = drawingsMerged || (page.zoomPhase === 'draw' && store.canClear.value);
    leaveZoomView(reason);
    restoreModeAfterZoom();
    if (discarded) toast.showMessage(t('overlay.zoomDrawingsDiscarded'));
  }

  function mergeZoomDrawings(): boolean {
    const drawing = o.drawingCanvas();
    const layer = o.layer();
    const target = source.value;
    if (!store.canClear.value || !target || !layer || !drawing) return false;
    if (drawing.width < 1 || drawing.height < 1) return false;
    const rect = scaleRect(
      layer.viewRect(),
      { x: window.innerWidth, y: window.innerHeight },
      { x: target.width, y: target.height },
    );
    if (!(rect.width > 0) || !(rect.height > 0)) return false;
    const c = target.getContext('2d');
    if (!c) return false;
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'high';
    c.drawImage(drawing, rect.x, rect.y, rect.width, rect.height);
    store.hardReset();
    layer.refresh();
    return true;
  }

  function resumePanning(reason: string, wheel?: { deltaY: number; deltaMode: number }): void {
    if (page.zoomPhase !== 'draw') return;
    ctx.pointer.abortInteractions();
    const baked = mergeZoomDrawings();
    if (baked) drawingsMerged = true;
    page.zoomPhase = 'pan';
    recordAction('zoom panning resumed', { reason, baked });
    if (wheel) o.layer()?.zoomByWheel(wheel);
  }

  function onLock(point: Point): void {
    if (page.zoomPhase !== 'pan') return;
    page.zoomPhase = 'draw';
    page.mousePos = { ...point };
    ctx.pointer.lastClient = { ...point };
    recordAction('zoom view locked', { reason: 'pointer' });
    ctx.refreshCursor();
  }

  function onZoomChange(change: { scale: number; limit: ZoomLimit }): void {
    lastScale = change.scale;
    const level = scaleLabel(change.scale);
    const key =
      change.limit === 'max'
        ? 'overlay.zoomMax'
        : change.limit === 'min'
          ? 'overlay.zoomMin'
          : 'overlay.zoomLevel';
    toast.showMessage(t(key, { level }));
  }

  /** The view as it shows, the drawings on top, as a PNG data URL. */
  function exportView(): string | null {
    const canvas = o.layer()?.viewCanvas();
    if (!canvas || canvas.width < 1 || canvas.height < 1) return null;
    try {
      return store.exportAsDataURL(undefined, canvas);
    } catch {
      return null;
    }
  }

  async function copyZoomView(reason: string): Promise<void> {
    // One clipboard copy at a time, this one and the page's other copies.
    if (page.copyInProgress) return;
    const dataUrl = exportView();
    if (!dataUrl) return;
    page.copyInProgress = true;
    try {
      await command('copy_whiteboard', { dataUrl });
      recordDiagnostic('copy', 'clipboard tip shown', { type: 'zoom', reason });
      toast.showMessage(t('overlay.copiedToClipboard'));
    } catch (error) {
      console.error('Copy zoom view failed:', error);
      recordDiagnostic('copy', 'copyZoomView failed', { reason, error: String(error) }, 'error');
      toast.showMessage(t('overlay.copyFailed'));
    } finally {
      page.copyInProgress = false;
    }
  }

  function cancelZoomCapture(): void {
    o.setLocalFrame(null);
    command('get_capture_generation')
      .then((generation) => command('capture_cancel', { generation }))
      .catch((error: unknown) => console.error('Failed to cancel the zoom capture:', error));
    toast.showMessage(t('overlay.zoomCaptureFailed'));
  }

  async function submitZoomFrame(): Promise<boolean> {
    const view = o.layer()?.viewCanvas();
    if (!view || view.width < 1 || view.height < 1) return false;
    let pixels: Uint8ClampedArray<ArrayBuffer>;
    try {
      const frame = newCanvas(view.width, view.height);
      const c = frame.getContext('2d');
      if (!c) throw new Error('2D canvas unavailable');
      c.drawImage(view, 0, 0);
      const drawing = o.drawingCanvas();
      if (drawing && drawing.width > 0 && drawing.height > 0) {
        c.drawImage(drawing, 0, 0, frame.width, frame.height);
      }
      o.setLocalFrame(frame);
      await Promise.race([
        new Promise<void>((resolve) =>
          window.requestAnimationFrame(() => window.setTimeout(resolve, 0)),
        ),
        sleep(LOCAL_FRAME_WAIT_MS),
      ]);
      pixels = c.getImageData(0, 0, frame.width, frame.height).data;
    } catch (error) {
      console.error('Failed to export zoom capture frame:', error);
      o.setLocalFrame(null);
      return false;
    }
    for (let attempt = 0; attempt < 2; attempt++) {
      try {
        await commandWithBytes(
          'submit_capture_frame',
          new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.byteLength),
          frameSizeHeaders(view.width, view.height),
        );
        return true;
      } catch (error) {
        console.error('Failed to submit zoom capture frame:', error);
      }
    }
    cancelZoomCapture();
    return true;
  }

  return {
    view,
    source,
    zoomStarting: () => starting,
    enterZoom,
    exitZoom,
    leaveZoomView,
    restoreModeAfterZoom,
    resumePanning,
    mergeZoomDrawings,
    captureZoomSource,
    copyZoomView,
    submitZoomFrame,
    cancelZoomCapture,
    onLock,
    onZoomChange,
    exiting: () => exiting,
  };
}

export type ZoomFlow = ReturnType<typeof createZoomFlow>;
