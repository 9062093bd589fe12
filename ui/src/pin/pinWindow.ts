// The pin window page's behaviour: loading the pin's image, asking to be shown once it is
// there, and the user's controls (drag, wheel zoom, Ctrl+wheel opacity, resize, lock, glow,
// reset, copy, save, close). The component only renders this state.

import { reactive } from 'vue';
import { currentWindow, emitTo, imageUrl, listen, type UnlistenFn } from '../shell/bridge';
import { command, type PinImagePayload } from '../shell/commands';
import { t } from '../shell/i18n';
import {
  DRAG_THRESHOLD_SQ,
  MAX_SCALE,
  MIN_CONTENT_HEIGHT,
  MIN_CONTENT_WIDTH,
  ZOOM_STEP,
  anchoredAxis,
  currentScale,
  defaultPinFileName,
  fitScale,
  minScale,
  nextOpacity,
  wheelUnits,
  windowSizeFor,
  zoomFactor,
  zoomPercent,
} from './pinMath';

export const LOAD_WATCHDOG_MS = 4000;
export const FEEDBACK_MS = 1200;
export const GLOW_STORAGE_PREFIX = 'quillora-pin-glow:';
const DEFAULT_PAD = 12;
const DEFAULT_BACKGROUND = '#111111';

export interface PinState {
  source: string;
  background: string;
  pad: number;
  glowPad: number;
  imageWidth: number;
  imageHeight: number;
  error: string;
  feedback: string;
  opacity: number;
  locked: boolean;
  zoomPercent: number;
  glowVisible: boolean;
  active: boolean;
  resizing: boolean;
  hovered: boolean;
}

export interface PinWindowOptions {
  /** The page's URL fragment: a warm page waits for its image to be handed over. */
  hash: string;
}

function readGlow(label: string): string | null {
  try {
    return sessionStorage.getItem(GLOW_STORAGE_PREFIX + label);
  } catch {
    return null;
  }
}

function writeGlow(label: string, shown: boolean): void {
  try {
    sessionStorage.setItem(GLOW_STORAGE_PREFIX + label, shown ? '1' : '0');
  } catch {
    // Only the choice is lost.
  }
}

function twoFrames(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 120);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

export function usePinWindow(options: PinWindowOptions) {
  const state = reactive<PinState>({
    source: '',
    background: DEFAULT_BACKGROUND,
    pad: DEFAULT_PAD,
    glowPad: DEFAULT_PAD,
    imageWidth: 1,
    imageHeight: 1,
    error: '',
    feedback: '',
    opacity: 1,
    locked: false,
    zoomPercent: 100,
    glowVisible: true,
    active: false,
    resizing: false,
    hovered: false,
  });

  const warm = options.hash.endsWith('/warm');
  let label = warm ? '' : options.hash.replace(/^#pin\/?/, '');
  let revealRequested = false;
  let claimed = false;
  let unmounted = false;
  let zoomRunning = false;
  let pendingZoom: { factor: number; x: number; y: number } | null = null;
  let resetPending = false;
  let glowRunning = false;
  let dragStart: { x: number; y: number } | null = null;
  let resizeStart: { x: number; width: number; height: number } | null = null;
  let pendingSize: { width: number; height: number } | null = null;
  let sizeFrame = 0;
  let watchdog: ReturnType<typeof setTimeout> | undefined;
  let feedbackTimer: ReturnType<typeof setTimeout> | undefined;
  let hoverReported: boolean | null = null;
  const cleanups: Array<() => void> = [];

  const dpr = (): number => window.devicePixelRatio || 1;

  function showFeedback(text: string): void {
    state.feedback = text;
    clearTimeout(feedbackTimer);
    feedbackTimer = setTimeout(() => (state.feedback = ''), FEEDBACK_MS);
  }

  function scaleNow(): number {
    return currentScale(window.innerWidth, state.pad, state.imageWidth, dpr());
  }

  function updateZoomPercent(): void {
    if (state.imageWidth > 1 && window.innerWidth > 2 * state.pad + 1) {
      state.zoomPercent = zoomPercent(scaleNow());
    }
  }

  function armWatchdog(): void {
    clearTimeout(watchdog);
    watchdog = setTimeout(() => {
      if (!state.error) state.error = t('pin.failed');
      revealPin();
    }, LOAD_WATCHDOG_MS);
  }

  function revealPin(): void {
    if (revealRequested) return;
    revealRequested = true;
    if (warm) claimed = true;
    clearTimeout(watchdog);
    updateZoomPercent();
    command('show_pin_window').catch((error: unknown) =>
      console.error('Failed to show pin window:', error),
    );
  }

  async function loadPinImageSource(payload: PinImagePayload): Promise<void> {
    if (claimed) return;
    try {
      const url = await command('get_pin_data_url');
      if (!claimed) state.source = url;
    } catch (error) {
      console.error('get_pin_data_url failed, falling back to quillora:', error);
      if (!payload.path) {
        state.error = t('pin.failed');
        revealPin();
      } else {
        state.source = imageUrl(payload.path);
      }
    }
  }

  function applyPinImage(payload: PinImagePayload): void {
    if (warm && claimed) return;
    if (payload.label && label && payload.label !== label) return;
    if (!label) label = payload.label;
    revealRequested = false;
    state.error = '';
    state.background = payload.background || DEFAULT_BACKGROUND;
    state.glowPad = Number.isFinite(payload.pad) && payload.pad >= 0 ? payload.pad : DEFAULT_PAD;
    if (readGlow(label) === '0') {
      state.pad = 0;
      state.glowVisible = false;
    } else {
      state.pad = state.glowPad;
      state.glowVisible = true;
    }
    state.imageWidth = Math.max(1, payload.width);
    state.imageHeight = Math.max(1, payload.height);
    state.opacity = 1;
    state.locked = false;
    state.zoomPercent = 100;
    armWatchdog();
    void loadPinImageSource(payload);
  }

  function onImageLoaded(): void {
    revealPin();
  }

  async function onImageFailed(): Promise<void> {
    if (!claimed && !state.source.startsWith('data:')) {
      try {
        const url = await command('get_pin_data_url');
        if (!url) throw 'empty image';
        state.source = '';
        state.error = '';
        // A fresh load, not the failed one again.
        queueMicrotask(() => (state.source = url));
        return;
      } catch {
        // Falls through to the failure text.
      }
    }
    state.error = t('pin.failed');
    revealPin();
  }

  async function runZoom(factor: number, x: number, y: number): Promise<void> {
    if (state.resizing) return;
    const pad = state.pad;
    const oldWidth = window.innerWidth;
    const oldHeight = window.innerHeight;
    if (state.imageWidth <= 1 || oldWidth <= 2 * pad || oldHeight <= 2 * pad) return;
    const s0 = scaleNow();
    const s1 = Math.min(MAX_SCALE, Math.max(minScale(dpr(), state.imageWidth), s0 * factor));
    if (Math.abs(s1 - s0) < 0.001) {
      updateZoomPercent();
      return;
    }
    try {
      const outer = await currentWindow.outerPosition();
      if (unmounted) return;
      const scale = await currentWindow.scaleFactor();
      if (unmounted) return;
      const size = windowSizeFor(s1, state.imageWidth, state.imageHeight, dpr(), pad);
      await currentWindow.setSize(size.width, size.height);
      if (unmounted) return;
      // The shell places windows in logical pixels.
      await currentWindow.setPosition(
        anchoredAxis(outer.x / scale, x, pad, oldWidth, size.width),
        anchoredAxis(outer.y / scale, y, pad, oldHeight, size.height),
      );
    } catch (error) {
      if (!unmounted) console.error('Failed to zoom pin:', error);
      return;
    }
    await twoFrames();
    if (unmounted) return;
    updateZoomPercent();
    showFeedback(`${t('pin.zoom')} ${state.zoomPercent}%`);
  }

  async function zoomPinAt(factor: number, x: number, y: number): Promise<void> {
    if (unmounted || !Number.isFinite(factor) || factor <= 0) return;
    if (pendingZoom) {
      pendingZoom = { factor: pendingZoom.factor * factor, x, y };
    } else {
      pendingZoom = { factor, x, y };
    }
    if (zoomRunning) return;
    zoomRunning = true;
    try {
      while (pendingZoom && !unmounted) {
        const next = pendingZoom;
        pendingZoom = null;
        await runZoom(next.factor, next.x, next.y);
      }
    } finally {
      zoomRunning = false;
    }
    if (resetPending) {
      resetPending = false;
      resetPin();
    }
  }

  function changePinOpacity(units: number): void {
    const next = nextOpacity(state.opacity, units);
    if (next === state.opacity) return;
    state.opacity = next;
    showFeedback(`${t('pin.opacity')} ${Math.round(next * 100)}%`);
  }

  function togglePinLock(): void {
    state.locked = !state.locked;
    showFeedback(t(state.locked ? 'pin.locked' : 'pin.unlocked'));
  }

  async function togglePinGlow(): Promise<void> {
    if (glowRunning) return;
    const show = !state.glowVisible;
    const target = show ? state.glowPad : 0;
    if (target === state.pad) {
      state.glowVisible = show;
      return;
    }
    if (state.resizing || zoomRunning || dragStart) return;
    glowRunning = true;
    try {
      const d = target - state.pad;
      const outer = await currentWindow.outerPosition();
      const scale = await currentWindow.scaleFactor();
      if (unmounted) return;
      await currentWindow.setSize(window.innerWidth + 2 * d, window.innerHeight + 2 * d);
      await currentWindow.setPosition(outer.x / scale - d, outer.y / scale - d);
      state.pad = target;
      state.glowVisible = show;
      writeGlow(label, show);
      showFeedback(t(show ? 'pin.glowShown' : 'pin.glowHidden'));
      requestAnimationFrame(updateZoomPercent);
    } catch (error) {
      console.error('Failed to toggle pin glow:', error);
    } finally {
      glowRunning = false;
    }
  }

  function resetPin(): void {
    if (state.resizing) return;
    if (zoomRunning) {
      resetPending = true;
      return;
    }
    if (state.imageWidth <= 1 || window.innerWidth <= 2 * state.pad + 1) return;
    const fit = fitScale(
      screen.availWidth,
      screen.availHeight,
      state.pad,
      state.imageWidth,
      state.imageHeight,
      dpr(),
    );
    const target = Math.min(
      MAX_SCALE,
      Math.max(minScale(dpr(), state.imageWidth), Math.min(1, fit)),
    );
    state.opacity = 1;
    const current = scaleNow();
    if (current > 0 && Math.abs(current - target) > 0.001) {
      void zoomPinAt(target / current, window.innerWidth / 2, window.innerHeight / 2);
    } else {
      updateZoomPercent();
      showFeedback(t('pin.resetDone'));
    }
  }

  async function copyPin(): Promise<void> {
    try {
      await command('pin_copy');
      showFeedback(t('pin.copied'));
    } catch (error) {
      console.error('Pin copy failed:', error);
      showFeedback(t('pin.failed'));
    }
  }

  async function savePin(): Promise<void> {
    try {
      const saved = await command('pin_save', { fileName: defaultPinFileName(new Date()) });
      if (saved) showFeedback(t('pin.saved'));
    } catch (error) {
      console.error('Pin save failed:', error);
      showFeedback(t('pin.failed'));
    }
  }

  function closePin(): void {
    command('pin_close').catch(() => undefined);
  }

  function zoomAroundCentre(factor: number): void {
    void zoomPinAt(factor, window.innerWidth / 2, window.innerHeight / 2);
  }

  function reportPinHover(hovered: boolean): void {
    state.hovered = hovered;
    if (hoverReported === hovered || !label) return;
    hoverReported = hovered;
    emitTo('overlay', 'pin-pointer-hover', { label, hovered }).catch(() => undefined);
  }

  function requestFocus(): void {
    state.active = true;
    currentWindow.setFocus().catch(() => undefined);
  }

  function onPointerDown(event: PointerEvent): void {
    if (event.button !== 0 || state.resizing) return;
    requestFocus();
    if (!state.locked && !zoomRunning) dragStart = { x: event.screenX, y: event.screenY };
  }

  function onPointerMove(event: PointerEvent): void {
    if (state.resizing && resizeStart) {
      resizeMove(event);
      return;
    }
    if (!dragStart || state.locked) return;
    if ((event.buttons & 1) === 0) {
      dragStart = null;
      return;
    }
    const dx = event.screenX - dragStart.x;
    const dy = event.screenY - dragStart.y;
    if (dx * dx + dy * dy >= DRAG_THRESHOLD_SQ) {
      const from = dragStart;
      dragStart = null;
      currentWindow.startDragging(from).catch(() => undefined);
    }
  }

  function onPointerEnd(event: PointerEvent): void {
    dragStart = null;
    if (state.resizing) endResize(event);
  }

  function onWheel(event: WheelEvent): void {
    event.preventDefault();
    if (state.resizing || dragStart) return;
    const legacy = (event as WheelEvent & { wheelDeltaY?: number }).wheelDeltaY ?? 0;
    const units = wheelUnits(event.deltaY, event.deltaMode, legacy);
    if (event.ctrlKey || event.metaKey) {
      changePinOpacity(units);
    } else {
      void zoomPinAt(zoomFactor(units), event.clientX, event.clientY);
    }
  }

  function onResizeStart(event: PointerEvent): void {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    if (zoomRunning) return;
    requestFocus();
    state.resizing = true;
    resizeStart = {
      x: event.screenX,
      width: Math.max(MIN_CONTENT_WIDTH, window.innerWidth - 2 * state.pad),
      height: Math.max(MIN_CONTENT_HEIGHT, window.innerHeight - 2 * state.pad),
    };
    (event.target as Element).setPointerCapture?.(event.pointerId);
  }

  function resizeMove(event: PointerEvent): void {
    if (!resizeStart) return;
    const maxWidth = Math.max(MIN_CONTENT_WIDTH, screen.availWidth - 2 * state.pad);
    const width = Math.min(
      maxWidth,
      Math.max(MIN_CONTENT_WIDTH, resizeStart.width + event.screenX - resizeStart.x),
    );
    const height = Math.max(
      MIN_CONTENT_HEIGHT,
      width / Math.max(0.01, state.imageWidth / state.imageHeight),
    );
    pendingSize = { width: width + 2 * state.pad, height: height + 2 * state.pad };
    if (sizeFrame) return;
    sizeFrame = requestAnimationFrame(() => {
      sizeFrame = 0;
      const size = pendingSize;
      pendingSize = null;
      if (size) currentWindow.setSize(size.width, size.height).catch(() => undefined);
    });
  }

  function endResize(event: PointerEvent): void {
    state.resizing = false;
    resizeStart = null;
    pendingSize = null;
    if (sizeFrame) cancelAnimationFrame(sizeFrame);
    sizeFrame = 0;
    (event.target as Element).releasePointerCapture?.(event.pointerId);
    requestAnimationFrame(updateZoomPercent);
  }

  function onKeyDown(event: KeyboardEvent): void {
    const mod = event.ctrlKey || event.metaKey;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    let handled = true;
    if (key === 'Escape' && !event.repeat) closePin();
    else if (mod && key === 'c') void copyPin();
    else if (mod && key === 's') void savePin();
    else if (mod && key === '0' && !event.repeat) resetPin();
    else if (!mod && key === 'l' && !event.repeat) togglePinLock();
    else if (!mod && key === 'g' && !event.repeat) void togglePinGlow();
    else if (!mod && (key === '+' || key === '=')) zoomAroundCentre(ZOOM_STEP);
    else if (!mod && (key === '-' || key === '_')) zoomAroundCentre(1 / ZOOM_STEP);
    else handled = false;
    if (handled) event.preventDefault();
  }

  function on<K extends keyof WindowEventMap>(
    type: K,
    handler: (event: WindowEventMap[K]) => void,
    options?: AddEventListenerOptions,
  ): void {
    window.addEventListener(type, handler, options);
    cleanups.push(() => window.removeEventListener(type, handler, options));
  }

  async function mount(): Promise<void> {
    on('pointermove', onPointerMove);
    on('pointerup', onPointerEnd);
    on('pointercancel', onPointerEnd);
    on('keydown', onKeyDown);
    on('focus', () => (state.active = true));
    on('blur', () => (state.active = false));
    state.active = document.hasFocus();
    if (!label) label = await currentWindow.label().catch(() => '');
    if (unmounted) return;
    if (warm) {
      on('quillora-pin-retry' as keyof WindowEventMap, () => {
        if (claimed) return;
        command('get_pin_image')
          .then(applyPinImage)
          .catch((error: unknown) => console.error('Warm pin retry failed:', error));
      });
      try {
        const unlisten: UnlistenFn = await listen<PinImagePayload>('pin-image', (event) =>
          applyPinImage(event.payload),
        );
        cleanups.push(unlisten);
      } catch (error) {
        console.error('Failed to listen for the pin image:', error);
      }
      command('pin_warm_ready').catch(() => undefined);
      return;
    }
    armWatchdog();
    try {
      applyPinImage(await command('get_pin_image'));
    } catch (error) {
      console.error('Failed to load pin:', error);
      state.error = t('pin.failed');
      revealPin();
    }
  }

  function unmount(): void {
    unmounted = true;
    reportPinHover(false);
    for (const cleanup of cleanups.splice(0)) cleanup();
    clearTimeout(watchdog);
    clearTimeout(feedbackTimer);
    if (sizeFrame) cancelAnimationFrame(sizeFrame);
    pendingZoom = null;
  }

  return {
    state,
    mount,
    unmount,
    updateZoomPercent,
    onImageLoaded,
    onImageFailed,
    onPointerDown,
    onWheel,
    onResizeStart,
    reportPinHover,
    copyPin,
    savePin,
    closePin,
    togglePinLock,
    togglePinGlow,
    resetPin,
  };
}
