// What the capture hand-over needs of the drawing page: settling the page for the frozen
// frame and cutting out its ink. The capture module owns the hand-over; this is the page's
// side of it, so the capture code never reaches into the page's internals.
import { whiteboardBackgroundColor } from '../shared/generalSettings';
import { commitTextBox } from './modes';
import type { OverlayPage } from './overlayPage';
import { zoomActive } from './pageState';

export function captureHooks(overlay: OverlayPage) {
  const { ctx, page, store, parts, pointer, toast } = overlay;
  return {
    clearCaptureLocalFrame: () => parts.clearCaptureLocalFrame?.(),
    zoomStarting: () => parts.zoomStarting?.() === true && !zoomActive(page),
    leaveZoom: (reason: 'capture') => parts.leaveZoomView?.(reason),
    zoomed: () => zoomActive(page),
    markCapturing: () => {
      page.screenGrabActive = true;
    },
    // Committing the text box also closes it.
    commitText: () => commitTextBox(ctx),
    endPointerInteraction: () => pointer.abortInteractions(),
    clearSelection: () => store.clearSelection?.(),
    closeTextBox: () => commitTextBox(ctx),
    dismissToolHints: () => toast.dispose(),
    submitZoomedView: async () => (await parts.submitZoomFrame?.()) === true,
    exportInk: () =>
      store.exportCaptureInkLayer(
        page.whiteboardMode ? whiteboardBackgroundColor(page.whiteboardBackground) : undefined,
      ),
  };
}
