// Setting the overlay page up and tearing it down, each in its fixed order, with the table of
// events it follows.
import { watch } from 'vue';
import { listen, type UnlistenFn } from '../shell/bridge';
import { command } from '../shell/commands';
import { recordAction } from '../shell/diagnostics';
import { applyAppTheme, watchSystemTheme } from '../shell/theme';
import { setPanelHeight } from '../shared/toolModel';
import { applyOverlayMode, onClearDrawing, parseOverlayMode } from './modes';
import type { OverlayPage } from './overlayPage';
import { sessionActive, zoomActive } from './pageState';
import type { ZoomRestoreMode } from './parts';
import type { PointerEventLike } from './pointer/types';
import { applySettings } from './settings';
import { syncOverlayState } from './stateSync';

const RESIZE_SETTLE_MS = 100;
export const CAPTURE_PREPARE_DOM_EVENT = 'quilloro-capture-prepare';

interface ConfigPayload {
  general?: unknown;
}

function zoomRestoreMode(value: unknown): ZoomRestoreMode {
  return value === 'hidden' || value === 'penetration' || value === 'preserved' ? value : 'drawing';
}

type Handler = (page: OverlayPage, payload: unknown) => void;

/** The page's events after the configuration is read, in the order they are subscribed. */
export const EVENT_TABLE: readonly (readonly [string, Handler])[] = [
  [
    'config-changed',
    (p, payload) =>
      applySettings((payload as ConfigPayload | null)?.general, p.ctx, {
        initial: false,
        applyTheme: (theme) => void applyAppTheme(theme),
      }),
  ],
  ['overlay-state-request', (p) => syncOverlayState(p.page, p.store)],
  ['capture-prepare', (p, payload) => p.parts.onCapturePrepare?.(payload)],
  [
    'capture-ended',
    (p) => {
      p.page.screenGrabActive = false;
      p.parts.clearCaptureLocalFrame?.();
      p.parts.restoreToolbarAfterZoom?.();
    },
  ],
  [
    'overlay-mode-changed',
    (p, payload) => {
      const mode = parseOverlayMode(payload);
      if (mode) applyOverlayMode(p.ctx, mode);
    },
  ],
  ['toolbar-action', (p, payload) => p.parts.handleToolbarAction?.(payload)],
  ['clear-drawing', (p, payload) => onClearDrawing(p.ctx, payload)],
  [
    'zoom-toggle',
    (p, payload) => {
      if (zoomActive(p.page) || p.parts.zoomStarting?.()) {
        recordAction('zoom exit requested', { reason: 'global-shortcut' });
        p.parts.exitZoom?.('shortcut');
        return;
      }
      const from = (payload as { restoreMode?: unknown } | null)?.restoreMode;
      recordAction('zoom requested', { reason: 'global-shortcut', from });
      p.parts.enterZoom?.(zoomRestoreMode(from));
    },
  ],
  [
    'toolbar-window-closed',
    ({ page }) => {
      page.pointerOverToolbar = false;
      page.toolbarDragging = false;
      page.showToolbarPopup = false;
    },
  ],
  [
    'pin-pointer-hover',
    ({ page }, payload) => {
      const { label, hovered } = (payload ?? {}) as { label?: unknown; hovered?: unknown };
      if (typeof label !== 'string') return;
      if (hovered === true) page.hoveredPinLabel = label;
      else if (page.hoveredPinLabel === label) page.hoveredPinLabel = null;
    },
  ],
  [
    'toolbar-panel-hover',
    ({ page }, payload) => {
      if (payload === false && page.toolbarDragging) return;
      page.pointerOverToolbar = payload === true;
    },
  ],
  [
    'toolbar-dragging',
    ({ page }, payload) => {
      page.toolbarDragging = payload === true;
      if (payload === true) page.pointerOverToolbar = true;
    },
  ],
  [
    'toolbar-pointer-up',
    (p) => {
      p.parts.resetVDoubleTap?.();
      if (p.pointer.interactionInProgress) p.pointer.finishInteractions();
    },
  ],
  [
    'toolbar-panel-height',
    (_p, payload) => {
      if (typeof payload === 'number') setPanelHeight(payload);
    },
  ],
];

/** Sets the page up; resolves with its tear-down once the configuration has been applied. */
export function setupOverlayPage(p: OverlayPage) {
  const { env, layout, parts, pointer, page } = p;
  let torn = false;
  const unlistens: UnlistenFn[] = [];
  const keep = (unlisten: UnlistenFn) => {
    // The page may have gone while a subscription was on its way.
    if (torn) unlisten();
    else unlistens.push(unlisten);
  };

  void layout.settleLayout();

  const onResize = () => layout.scheduleSettle();
  const onKeyDown = (e: KeyboardEvent) => parts.onKeyDown?.(e);
  const onKeyUp = (e: KeyboardEvent) => parts.onKeyUp?.(e);
  env.addWindowListener('resize', onResize);
  env.addWindowListener('keydown', onKeyDown);
  env.addWindowListener('keyup', onKeyUp);
  layout.watchResolution();

  // While drawing or click-through the window follows the pointer everywhere on it.
  const onWindowMove = (e: PointerEventLike) => pointer.onWindowPointerMove(e);
  const onWindowUp = (e: PointerEventLike) => pointer.onWindowPointerUp(e);
  let windowPointer = false;
  const setWindowPointer = (on: boolean) => {
    if (on === windowPointer) return;
    windowPointer = on;
    if (on) {
      env.addWindowListener('pointermove', onWindowMove, true);
      env.addWindowListener('pointerup', onWindowUp);
      env.addWindowListener('pointercancel', onWindowUp);
    } else {
      env.removeWindowListener('pointermove', onWindowMove);
      env.removeWindowListener('pointerup', onWindowUp);
      env.removeWindowListener('pointercancel', onWindowUp);
    }
  };
  const stopWindowPointer = watch(() => sessionActive(page), setWindowPointer, { immediate: true });

  const onDomCapturePrepare = (e: Event) => parts.onCapturePrepare?.((e as CustomEvent).detail);
  env.addWindowListener(CAPTURE_PREPARE_DOM_EVENT, onDomCapturePrepare);

  let stopTheme: () => void = () => undefined;

  const ready = (async () => {
    try {
      keep(
        await listen('overlay-geometry-changed', () => {
          if (layout.layoutReady && layout.canvasesMatch()) return;
          void layout.settleLayout();
        }),
      );
    } catch (error) {
      console.error('Failed to listen for overlay geometry:', error);
    }
    try {
      const config: ConfigPayload | null = await command('get_config');
      applySettings(config?.general, p.ctx, {
        initial: true,
        applyTheme: (theme) => void applyAppTheme(theme),
      });
    } catch (error) {
      console.error('Failed to get initial config:', error);
    }
    if (!torn) {
      stopTheme = watchSystemTheme(() => page.theme);
    }
    if (torn) return;
    // Subscriptions reach the core one at a time in the order asked, so ask for all at once.
    await Promise.all(
      EVENT_TABLE.map(([name, handler]) =>
        listen(name, (event) => handler(p, event.payload)).then(keep, (error: unknown) =>
          console.error(`Failed to listen for ${name}:`, error),
        ),
      ),
    );
  })();

  function teardown(): void {
    if (torn) return;
    torn = true;
    pointer.dispose();
    parts.flushSelectionModeSave?.();
    pointer.stopRawUpdates();
    stopWindowPointer();
    setWindowPointer(false);
    env.removeWindowListener('resize', onResize);
    env.removeWindowListener('keydown', onKeyDown);
    env.removeWindowListener('keyup', onKeyUp);
    env.removeWindowListener(CAPTURE_PREPARE_DOM_EVENT, onDomCapturePrepare);
    stopTheme();
    layout.cancelSettleTimer();
    p.widthSave.flush();
    layout.stopWatchingResolution();
    p.pointerScreen.cancel();
    p.dispose();
    for (const unlisten of unlistens.splice(0)) unlisten();
    parts.resetKeyboardState?.();
    p.toast.dispose();
    layout.dispose();
    p.store.destroy();
  }

  return { ready, teardown };
}
