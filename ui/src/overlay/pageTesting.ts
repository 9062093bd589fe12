// The overlay page without a browser, for tests: the real store on headless canvases, a
// hand-driven clock and frames, and pointer events as plain objects.
import { shallowRef } from 'vue';
import { napiCanvas, testSeams } from './engine/testing';
import { createOverlayPage, type PageEnv } from './overlayPage';
import type { OverlayParts } from './parts';
import type { PointerEventLike } from './pointer/types';

export interface TestViewport {
  width: number;
  height: number;
  dpr: number;
}

/** Lets every pending promise callback run. */
export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function testPage(
  options: { viewport?: TestViewport; parts?: OverlayParts; captureActive?: () => boolean } = {},
) {
  const viewport: TestViewport = options.viewport ?? { width: 400, height: 300, dpr: 1 };
  const seams = testSeams(viewport);
  const { time } = seams;
  time.now = 1000;
  const committed = shallowRef(napiCanvas(viewport.width, viewport.height));
  const live = shallowRef(napiCanvas(viewport.width, viewport.height));
  const windowListeners = new Map<string, Set<(event: never) => void>>();
  const resolutionWatchers = new Set<() => void>();
  const env: PageEnv = {
    now: () => time.now,
    setTimeout: seams.timers.setTimeout,
    clearTimeout: seams.timers.clearTimeout,
    requestFrame: seams.timers.requestFrame,
    cancelFrame: seams.timers.cancelFrame,
    viewport: () => ({ ...viewport }),
    matchMedia: () =>
      ({
        addEventListener: (_: string, fn: () => void) => resolutionWatchers.add(fn),
        removeEventListener: (_: string, fn: () => void) => resolutionWatchers.delete(fn),
      }) as unknown as MediaQueryList,
    rawUpdatesSupported: false,
    addWindowListener(type, listener) {
      let set = windowListeners.get(type);
      if (!set) windowListeners.set(type, (set = new Set()));
      set.add(listener);
    },
    removeWindowListener(type, listener) {
      windowListeners.get(type)?.delete(listener);
    },
  };
  const cursor = { style: { transform: '' } } as HTMLElement;
  const horizontal = { style: { transform: '' } } as HTMLElement;
  const vertical = { style: { transform: '' } } as HTMLElement;
  const page = createOverlayPage({
    committedCanvas: committed,
    liveCanvas: live,
    cursorElements: {
      cursor: () => cursor,
      horizontal: () => horizontal,
      vertical: () => vertical,
    },
    captureActive: options.captureActive ?? (() => false),
    parts: options.parts,
    env,
    storeOptions: { seams },
  });

  /** Runs n frames of 16 ms, letting the awaiting code run after each. */
  async function frames(n = 1): Promise<void> {
    for (let i = 0; i < n; i++) {
      time.advance(16);
      time.flushFrames();
      await flush();
    }
  }

  /** Frames until the layout is ready (at most `limit`). */
  async function settled(limit = 60): Promise<number> {
    for (let i = 0; i < limit; i++) {
      if (page.page.layoutReady) return i;
      await frames(1);
    }
    throw new Error('the layout never settled');
  }

  async function advance(ms: number): Promise<void> {
    time.advance(ms);
    await flush();
  }

  function fireWindow(type: string, event: unknown): void {
    for (const fn of [...(windowListeners.get(type) ?? [])]) (fn as (e: unknown) => void)(event);
  }

  return {
    ...page,
    viewport,
    time,
    committed,
    live,
    elements: { cursor, horizontal, vertical },
    windowListeners,
    resolutionWatchers,
    frames,
    settled,
    advance,
    fireWindow,
  };
}

export type TestPage = ReturnType<typeof testPage>;

let nextTimeStamp = 0;

/** A pointer event as the live canvas gets it; the left button of a mouse unless told. */
export function pointerEvent(
  x: number,
  y: number,
  init: Partial<PointerEventLike> = {},
): PointerEventLike {
  return {
    type: 'pointermove',
    pointerId: 1,
    button: 0,
    buttons: 1,
    clientX: x,
    clientY: y,
    screenX: x,
    screenY: y,
    pressure: 0.5,
    pointerType: 'mouse',
    timeStamp: (nextTimeStamp += 8),
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    ...init,
  };
}
