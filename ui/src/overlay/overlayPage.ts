// The overlay page put together: the store on the two canvases, the page state, layout
// settling, pointer input, toasts, the cursor and guides, and the reactions that tie them.
import { computed, nextTick, ref, watch, type Ref } from 'vue';
import { command } from '../shell/commands';
import { eraserSize } from '../shared/toolModel';
import type { PageContext } from './context';
import {
  customCursorVisible,
  guidesVisible,
  pageCursor,
  CursorMover,
  kindOf,
  type CursorElements,
  type CursorInputs,
} from './cursor';
import type { CanvasLike } from './engine/seams';
import { useDrawing, type DrawingOptions } from './engine/store';
import { canvasSize, effectiveDpr, LayoutSettler, type SizedCanvas } from './layout';
import { LineWidthSave } from './lineWidthSave';
import { installKeyboard } from './overlayKeys';
import { commitTextBox } from './modes';
import { createPageState, sessionActive, textBoxOpen, zoomActive } from './pageState';
import type { PageStore } from './pageStore';
import type { OverlayParts } from './parts';
import { PointerInput } from './pointer/pointerInput';
import type { PointerEventLike } from './pointer/types';
import { createSessionCommands, type SessionCommands } from './sessionCommands';
import { PointerScreenEmitter, syncOverlayState } from './stateSync';
import { createStyleCommands, type StyleCommands } from './styleCommands';
import { useToast } from './toasts';
import { cssToLogicalRatio } from '../shared/toolModel';

/** What the page needs of its window; the browser's by default. */
export interface PageEnv {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
  viewport(): { width: number; height: number; dpr: number };
  matchMedia(query: string): MediaQueryList | null;
  rawUpdatesSupported: boolean;
  addWindowListener(type: string, listener: (event: never) => void, passive?: boolean): void;
  removeWindowListener(type: string, listener: (event: never) => void): void;
}

export function browserEnv(): PageEnv {
  return {
    now: () => performance.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
    requestFrame: (fn) => window.requestAnimationFrame(() => fn()),
    cancelFrame: (handle) => window.cancelAnimationFrame(handle as number),
    viewport: () => ({
      width: window.innerWidth,
      height: window.innerHeight,
      dpr: window.devicePixelRatio,
    }),
    matchMedia: (query) =>
      typeof window.matchMedia === 'function' ? window.matchMedia(query) : null,
    rawUpdatesSupported: 'onpointerrawupdate' in window,
    addWindowListener: (type, listener, passive) =>
      window.addEventListener(type, listener as EventListener, passive ? { passive } : undefined),
    removeWindowListener: (type, listener) =>
      window.removeEventListener(type, listener as EventListener),
  };
}

export interface OverlayPageOptions {
  committedCanvas: Readonly<Ref<HTMLCanvasElement | CanvasLike | null | undefined>>;
  liveCanvas: Readonly<Ref<HTMLCanvasElement | CanvasLike | null | undefined>>;
  cursorElements: CursorElements;
  captureActive: () => boolean;
  parts?: OverlayParts;
  env?: PageEnv;
  /** Engine seams for headless runs. */
  storeOptions?: Omit<DrawingOptions, 'sampleDesktop'>;
}

function cssPixels(value: string | undefined): number {
  const n = parseFloat(value ?? '');
  return Number.isFinite(n) ? n : 0;
}

export function createOverlayPage(options: OverlayPageOptions) {
  const env = options.env ?? browserEnv();
  const parts: OverlayParts = options.parts ?? {};
  const page = createPageState();
  const store: PageStore = useDrawing(options.committedCanvas, options.liveCanvas, {
    ...options.storeOptions,
    // The desktop is not what lies under the whiteboard or a zoomed view.
    sampleDesktop: async (rect, purpose) => {
      if (page.whiteboardMode || zoomActive(page) || !parts.sampleRegion) return null;
      return parts.sampleRegion(rect, { requireExclusion: purpose === 'preview' });
    },
  });
  const toast = useToast(env);
  const widthSave = new LineWidthSave(() => store.lineWidths.value, env);
  const guidesShown = ref(false);

  const canvases = (): (SizedCanvas | null)[] =>
    [options.committedCanvas.value, options.liveCanvas.value].map(
      (c) => (c as SizedCanvas | null | undefined) ?? null,
    );

  // Filled below: the pointer and the settler need each other, the commands need the context.
  let pointer!: PointerInput;
  let style!: StyleCommands;
  let session!: SessionCommands;

  const layout = new LayoutSettler(
    {
      viewport: env.viewport,
      canvases,
      redrawAll: () => store.redrawAll(),
      nextFrame: () => new Promise((resolve) => env.requestFrame(() => resolve())),
      setTimeout: env.setTimeout,
      clearTimeout: env.clearTimeout,
      watchResolution(dpr, onChange) {
        const query = env.matchMedia(`(resolution: ${dpr}dppx)`);
        if (!query) return null;
        const listener = () => {
          query.removeEventListener('change', listener);
          onChange();
        };
        query.addEventListener('change', listener);
        return { stop: () => query.removeEventListener('change', listener) };
      },
      pressAllowed: () => page.active && !page.penetrationMode,
      buttonsHeld: () => pointer.lastButtons,
      onPressRefused: () => {
        page.pointerHeld = false;
        pointer.clearPressState();
      },
    },
    page,
  );

  const pointerScreen = new PointerScreenEmitter(
    () => (pointer.screenKnown ? pointer.lastScreen : null),
    env,
  );

  const cursorInputs = computed<CursorInputs>(() => ({
    tool: store.currentTool.value,
    lineWidth: store.lineWidth.value,
    penCursorStyle: page.penCursorStyle,
    crosshairCursorStyle: page.crosshairCursorStyle,
    cursorScale: page.cursorScale,
    guideLines: page.guideLines,
    active: page.active,
    penetrationMode: page.penetrationMode,
    preservedMode: page.preservedMode,
    pointerSeeded: page.pointerSeeded,
    zoomPhase: page.zoomPhase,
    textBoxOpen: textBoxOpen(page),
    screenGrabActive: page.screenGrabActive,
    captureActive: options.captureActive(),
    pointerOverToolbar: page.pointerOverToolbar,
    toolbarDragging: page.toolbarDragging,
    pinHovered: page.hoveredPinLabel !== null,
    dragMode: page.dragMode,
    modifierDown: pointer.flags.modifierDown,
    strokeInProgress: store.isDrawing.value,
    marqueeActive: pointer.flags.marqueeActive,
    dragInProgress: pointer.flags.dragInProgress,
    reshaping: pointer.flags.reshaping,
    reshapeHandleId: pointer.flags.reshapeHandleId,
    reshapeCursor: pointer.flags.reshapeCursor,
    handleHover: pointer.flags.handleHover,
    handleHoverCursor: pointer.flags.handleHoverCursor,
    selectionMoveHover: pointer.flags.selectionMoveHover,
    annotationHovered: pointer.flags.annotationHovered,
  }));

  const mover = new CursorMover(
    options.cursorElements,
    () => cursorInputs.value,
    () => env.viewport().dpr,
    () => guidesShown.value,
  );

  const ctx: PageContext = {
    page,
    store,
    parts,
    get pointer() {
      return pointer;
    },
    get style() {
      return style;
    },
    get session() {
      return session;
    },
    layout,
    toast,
    widthSave,
    pointerScreen,
    syncOverlayState: () => syncOverlayState(page, store),
    refreshCursor,
  };

  pointer = new PointerInput({
    store,
    page,
    parts,
    toast,
    ensureReadyForPress: (mask) => layout.ensureReadyForPress(mask),
    capturePointer(id) {
      try {
        (options.liveCanvas.value as HTMLCanvasElement | null)?.setPointerCapture?.(id);
      } catch {
        // The pointer is already gone: its release will not come through the capture.
      }
    },
    releasePointer(id) {
      try {
        (options.liveCanvas.value as HTMLCanvasElement | null)?.releasePointerCapture?.(id);
      } catch {
        // Released by the browser already.
      }
    },
    raiseToolbar: () => command('raise_toolbar'),
    commitTextBox: (cancel) => commitTextBox(ctx, cancel),
    moveCursor: (x, y) => mover.moveCursor(x, y),
    scheduleLineWidthSave: () => widthSave.schedule(),
    emitPointerScreenSoon: () => pointerScreen.schedule(),
    fetchPointerPosition: () => command('get_overlay_pointer_position'),
    cssToLogical: cssToLogicalRatio,
    now: env.now,
    requestFrame: env.requestFrame,
    cancelFrame: env.cancelFrame,
    nextRender: () => nextTick(),
    devicePixelRatio: () => {
      const dpr = env.viewport().dpr;
      return Number.isFinite(dpr) && dpr > 0 ? dpr : 1;
    },
    effectiveDpr: () => {
      const v = env.viewport();
      return effectiveDpr(v.width, v.height, v.dpr);
    },
    canvasReport: () => {
      const canvas = options.liveCanvas.value as SizedCanvas | null | undefined;
      if (!canvas) return null;
      const cssW = cssPixels(canvas.style?.width);
      const cssH = cssPixels(canvas.style?.height);
      return {
        bitmapW: canvas.width,
        bitmapH: canvas.height,
        cssW,
        cssH,
        canvasDpr: cssW === 0 ? null : canvas.width / cssW,
      };
    },
    rawUpdates: {
      supported: env.rawUpdatesSupported,
      add: (listener) => env.addWindowListener('pointerrawupdate', listener),
      remove: (listener) => env.removeWindowListener('pointerrawupdate', listener),
    },
  });

  style = createStyleCommands(ctx, env);
  session = createSessionCommands(ctx, {
    nextRender: () => nextTick(),
    requestFrame: env.requestFrame,
    setTimeout: env.setTimeout,
  });
  const keyboard = installKeyboard({
    ctx,
    style,
    session,
    captureActive: options.captureActive,
    now: env.now,
  });

  const cursorVisible = computed(() => customCursorVisible(cursorInputs.value));
  const cursorCss = computed(() => pageCursor(cursorInputs.value));
  const cursorKind = computed(() => kindOf(cursorInputs.value));
  const eraserCursorSize = computed(() => eraserSize(store.lineWidth.value));

  let refreshFrame: unknown = null;
  function refreshCursor(): void {
    void nextTick(() => {
      if (!cursorVisible.value) return;
      const place = () => mover.moveCursor(pointer.lastClient.x, pointer.lastClient.y);
      if (options.cursorElements.cursor()) {
        place();
      } else if (refreshFrame === null) {
        refreshFrame = env.requestFrame(() => {
          refreshFrame = null;
          place();
        });
      }
    });
  }

  const stops: (() => void)[] = [];
  stops.push(
    watch(
      () => [
        store.currentTool.value,
        store.currentColor.value,
        page.penCursorStyle,
        page.crosshairCursorStyle,
        page.cursorScale,
      ],
      refreshCursor,
    ),
    watch(cursorVisible, (visible) => {
      if (visible) refreshCursor();
    }),
    watch(eraserCursorSize, () => {
      if (cursorVisible.value && cursorKind.value === 'eraser') {
        mover.moveCursor(pointer.lastClient.x, pointer.lastClient.y);
      }
    }),
  );

  let guideToken = 0;
  stops.push(
    watch(
      () => guidesVisible(cursorInputs.value),
      async (visible) => {
        guidesShown.value = false;
        const token = ++guideToken;
        if (!visible) return;
        await pointer.seedPointerPosition();
        if (token !== guideToken || !guidesVisible(cursorInputs.value)) return;
        guidesShown.value = true;
        mover.moveGuides(pointer.lastClient.x, pointer.lastClient.y);
      },
    ),
  );

  // Leaving the select tool drops the selection, except under a right-button erase.
  stops.push(
    watch(store.currentTool, (tool, previous) => {
      if (previous !== 'select' || tool === 'select') return;
      store.setSelectionHover?.(null);
      if (pointer.rightErase.active) return;
      pointer.cancelSelectionInteraction();
      store.clearSelection?.();
      pointer.flags.handleHover = false;
      pointer.flags.selectionMoveHover = false;
    }),
  );

  stops.push(
    watch(
      () => [
        store.currentTool.value,
        store.currentColor.value,
        store.lineWidth.value,
        page.textOutline,
        page.whiteboardMode,
        page.penetrationMode,
        store.canUndo.value,
        store.canRedo.value,
        store.canClear.value,
        sessionActive(page),
        zoomActive(page),
        store.selectionMode.value,
      ],
      () => ctx.syncOverlayState(),
    ),
  );

  function dispose(): void {
    if (refreshFrame !== null) env.cancelFrame(refreshFrame);
    refreshFrame = null;
    guideToken++;
    for (const stop of stops.splice(0)) stop();
  }

  return {
    ctx,
    env,
    page,
    store,
    parts,
    layout,
    pointer,
    style,
    session,
    keyboard,
    toast,
    widthSave,
    pointerScreen,
    guidesShown,
    cursorInputs,
    cursorVisible,
    cursorCss,
    cursorKind,
    eraserCursorSize,
    canvasSize: () => canvasSize(env.viewport()),
    refreshCursor,
    dispose,
  };
}

export type OverlayPage = ReturnType<typeof createOverlayPage>;
export type { PointerEventLike };
