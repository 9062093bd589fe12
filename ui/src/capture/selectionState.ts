// The state of the region selection UI: what the page shows (reactive) and the counters
// that settle its overlapping asynchronous steps (plain).

import { computed, reactive } from 'vue';
import {
  clampRect,
  defaultSelection,
  isUsable,
  rectsDiffer,
  type Handle,
  type Point,
  type Rect,
} from './selectionGeometry';

export type CaptureAction = 'copy' | 'pin';

export interface Drag {
  type: 'new' | 'move' | 'resize';
  start: Point;
  /** The selection at the press, for move and resize. */
  origin: Rect | null;
  handle: Handle | null;
  /** A press in auto-select: the hovered window is kept when the pointer does not move. */
  keepIfUnmoved: boolean;
  moved: boolean;
}

export interface SelectionProps {
  generation?: number;
  expectFreeze: boolean;
}

export const DEFAULT_PIN_LABEL = 'Alt+D';

function emptyPreview() {
  return {
    src: '',
    path: '',
    token: 0,
    naturalWidth: 0,
    naturalHeight: 0,
    loaded: false,
    fallbackTried: false,
    seq: 0,
  };
}

export function createSelectionState(props: SelectionProps) {
  const view = reactive({
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
    deviceRatio: 1,
    selection: null as Rect | null,
    drag: null as Drag | null,
    autoSelect: false,
    hoverHandle: null as Handle | null,
    lastPointer: null as Point | null,
    clickCount: 0,
    ready: false,
    busy: false,
    errorText: '',
    defaultRect: null as Rect | null,
    windowRects: [] as Rect[],
    windowRectsLocal: false,
    bufferReady: false,
    /** The core paints the frozen frame beneath the page: no preview image is shown. */
    nativeFrame: false,
    pinShortcutLabel: DEFAULT_PIN_LABEL,
    preview: emptyPreview(),
  });
  const run = {
    currentGeneration: -1,
    sessionToken: 0,
    hoverSeq: 0,
    pendingHoverPoint: null as Point | null,
    hoverTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    lastHoverAt: Number.NEGATIVE_INFINITY,
    queuedAction: null as CaptureAction | null,
    actionRunning: false,
    pinHideTimer: undefined as ReturnType<typeof setTimeout> | undefined,
    unmounted: false,
  };
  const hasCaptureSelection = computed(() => isUsable(view.selection));
  const showHint = computed(() => view.ready && !view.selection);
  return {
    props,
    view,
    run,
    hasCaptureSelection,
    showHint,
    /** Whether copy and pin may run: the frozen frame is known or none is expected. */
    frameAvailable: () =>
      !props.expectFreeze || view.bufferReady || view.nativeFrame || view.preview.src !== '',
  };
}

export type SelectionState = ReturnType<typeof createSelectionState>;

export function readViewport(s: SelectionState): void {
  s.view.viewportWidth = window.innerWidth;
  s.view.viewportHeight = window.innerHeight;
  const ratio = window.devicePixelRatio;
  s.view.deviceRatio = ratio && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

export function currentDefaultSelection(s: SelectionState): Rect {
  return defaultSelection(s.view.defaultRect, s.view.viewportWidth, s.view.viewportHeight);
}

export function clampToViewport(s: SelectionState, rect: Rect): Rect {
  return clampRect(rect, s.view.viewportWidth, s.view.viewportHeight);
}

/** The selection follows the window under the pointer, starting from the default. */
export function enterAutoSelect(s: SelectionState): void {
  const fallback = currentDefaultSelection(s);
  if (!s.view.selection || rectsDiffer(s.view.selection, fallback)) s.view.selection = fallback;
  s.view.autoSelect = true;
}

export function resetPreview(s: SelectionState): void {
  const preview = s.view.preview;
  preview.src = '';
  preview.path = '';
  preview.naturalWidth = 0;
  preview.naturalHeight = 0;
  preview.loaded = false;
  preview.fallbackTried = false;
  preview.seq += 1;
  preview.token += 1;
}
