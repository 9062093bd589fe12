// The overlay page's side of the toolbar window: the visibility setting, the popup opened
// at the pointer and closed again, the toolbar put away around zoom, and the pin flip.
import { command, type GeneralConfig, type MonitorLogicalBounds } from '../shell/commands';
import { currentWindow } from '../shell/bridge';
import { recordAction } from '../shell/diagnostics';
import { getPanelHeight, PANEL_WIDTH, refreshRatio } from '../shared/toolModel';
import type { PageContext } from './context';
import { sessionActive, toolbarPinned, zoomActive } from './pageState';

export const POPUP_MARGIN = 12;
const DEFAULT_VIEWPORT = { width: 1920, height: 1080 };

export interface Placement {
  left: number;
  top: number;
}

/**
 * Where the popup panel of w x h goes for a pointer at (px, py) of the overlay: centred on
 * it and kept 12 px inside the monitor. Without bounds, relative to the overlay's corner.
 */
export function popupAnchorPosition(
  px: number,
  py: number,
  w: number,
  h: number,
  bounds: MonitorLogicalBounds | null,
  viewport: { width: number; height: number } | null,
): Placement {
  if (bounds) {
    const clamp = (centre: number, low: number, size: number, extent: number) => {
      const lowest = low + POPUP_MARGIN;
      const highest = Math.max(lowest, low + extent - size - POPUP_MARGIN);
      return Math.min(Math.max(centre - size / 2, lowest), highest);
    };
    return {
      left: clamp(bounds.left + px, bounds.left, w, bounds.width),
      top: clamp(bounds.top + py, bounds.top, h, bounds.height),
    };
  }
  const { width, height } = viewport ?? DEFAULT_VIEWPORT;
  return {
    left: Math.max(POPUP_MARGIN, Math.min(px - w / 2, width - w - POPUP_MARGIN)),
    top: Math.max(POPUP_MARGIN, Math.min(py - h / 2, height - h - POPUP_MARGIN)),
  };
}

const hidePopup = () => command('set_toolbar_popup', { visible: false, x: null, y: null });

/** The toolbar control of one overlay page. */
export function createToolbarPopup(
  ctx: PageContext,
  options: {
    viewport(): { width: number; height: number; dpr: number };
    readScaleFactor?: () => Promise<number>;
  },
) {
  const { page } = ctx;
  const readScaleFactor = options.readScaleFactor ?? (() => currentWindow.scaleFactor());
  const zoomBusy = () => zoomActive(page) || ctx.parts.zoomStarting?.() === true;

  function applyToolbarVisibility(visibility: string | undefined): void {
    page.toolbarVisibility = visibility ?? 'space';
    if (toolbarPinned(page)) {
      page.showToolbarPopup = false;
      page.toolbarDragging = false;
      if (sessionActive(page) && !zoomBusy()) {
        command('set_toolbar_visible', { visible: true }).catch((error: unknown) =>
          console.error('Failed to show toolbar:', error),
        );
      }
      return;
    }
    if (!sessionActive(page)) return;
    page.showToolbarPopup = false;
    page.toolbarDragging = false;
    command('set_toolbar_visible', { visible: false }).catch((error: unknown) =>
      console.error('Failed to hide toolbar:', error),
    );
  }

  async function openToolbarPopup(): Promise<void> {
    if (!ctx.layout.layoutReady) await ctx.layout.settleLayout();
    const { pointer } = ctx;
    await pointer.seedPointerPosition();
    const k = await refreshRatio(readScaleFactor);
    const width = PANEL_WIDTH * k;
    const height = getPanelHeight() * k;
    const client = { x: pointer.lastClient.x, y: pointer.lastClient.y };
    let bounds: MonitorLogicalBounds | null = null;
    try {
      bounds = await command('get_overlay_monitor_logical_bounds');
    } catch {
      bounds = null;
    }
    const viewportCss = options.viewport();
    const viewport = { width: viewportCss.width * k, height: viewportCss.height * k };
    const { left, top } = popupAnchorPosition(
      client.x * k,
      client.y * k,
      width,
      height,
      bounds,
      viewport,
    );
    recordAction('toolbar popup opened', {
      pointerClient: client,
      pointerScreen: pointer.screenKnown ? { ...pointer.lastScreen } : null,
      anchorScreen: bounds ? { x: bounds.left + client.x * k, y: bounds.top + client.y * k } : null,
      panel: { left, top, width, height },
      overlayViewport: { width: viewportCss.width, height: viewportCss.height },
      monitorBounds: bounds,
      devicePixelRatio: viewportCss.dpr,
      cssToLogical: k,
    });
    // A popup closed again while its position was being worked out stays closed.
    if (!page.showToolbarPopup || toolbarPinned(page)) return;
    await command('set_toolbar_popup', { visible: true, x: left, y: top, width, height }).catch(
      (error: unknown) => console.error('Failed to open toolbar popup:', error),
    );
  }

  function setPopupVisible(show: boolean): void {
    if (toolbarPinned(page) || page.showToolbarPopup === show) return;
    page.showToolbarPopup = show;
    if (show) {
      void openToolbarPopup();
      return;
    }
    page.pointerOverToolbar = false;
    page.toolbarDragging = false;
    hidePopup().catch((error: unknown) => console.error('Failed to close toolbar popup:', error));
  }

  const togglePopup = () => {
    if (!toolbarPinned(page)) setPopupVisible(!page.showToolbarPopup);
  };

  const closePopup = () => {
    if (!toolbarPinned(page) && page.showToolbarPopup) setPopupVisible(false);
  };

  function reopenPopupAtPointer(): void {
    if (toolbarPinned(page) || !page.showToolbarPopup || zoomBusy()) return;
    void openToolbarPopup();
  }

  function hideToolbarForZoom(): void {
    if (page.toolbarHiddenForZoom) return;
    page.toolbarHiddenForZoom = true;
    if (!toolbarPinned(page) && !page.showToolbarPopup) return;
    page.showToolbarPopup = false;
    command('set_toolbar_visible', { visible: false }).catch((error: unknown) =>
      console.error('Failed to hide toolbar for zoom:', error),
    );
  }

  function restoreToolbarAfterZoom(): void {
    if (!page.toolbarHiddenForZoom || zoomBusy()) return;
    page.toolbarHiddenForZoom = false;
    if (toolbarPinned(page) && sessionActive(page) && !page.screenGrabActive) {
      command('set_toolbar_visible', { visible: true }).catch((error: unknown) =>
        console.error('Failed to show toolbar after zoom:', error),
      );
    }
  }

  /** The page follows only once "config-changed" comes back with the new value. */
  async function toggleToolbarPin(): Promise<void> {
    const visibility = toolbarPinned(page) ? 'space' : 'always';
    try {
      const config = await command('get_config');
      const general = config?.general;
      if (!general) return;
      const next: GeneralConfig = { ...general, toolbarVisibility: visibility };
      await command('save_general', { general: next });
      recordAction('toolbar pin toggled', { reason: 'toolbar', visibility });
    } catch (error) {
      console.error('Failed to toggle toolbar pin:', error);
      recordAction(
        'toolbar pin toggle failed',
        { reason: 'toolbar', error: String(error) },
        'error',
      );
    }
  }

  return {
    applyToolbarVisibility,
    openToolbarPopup,
    setPopupVisible,
    togglePopup,
    closePopup,
    reopenPopupAtPointer,
    hideToolbarForZoom,
    restoreToolbarAfterZoom,
    toggleToolbarPin,
  };
}

export type ToolbarPopup = ReturnType<typeof createToolbarPopup>;
