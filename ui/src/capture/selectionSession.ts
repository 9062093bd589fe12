// One selection session per capture generation: reset, what the core knows of the capture
// (default rectangle, windows, the window under the pointer), the acknowledgement, the
// frozen preview and its fallback, and a steady viewport before the user may act.

import { nextTick } from 'vue';
import { imageUrl } from '../shell/bridge';
import { command } from '../shell/commands';
import { acceptStableSample, type StableState } from '../shared/stableSample';
import { captureLocalFrame } from './captureLocalFrame';
import { nativeFrameGeneration, viewportFitsNativeFrame } from './nativeFrame';
import { clearPinTimer, runQueuedAction } from './selectionActions';
import { cancelHover } from './selectionInput';
import { isUsable, type Rect } from './selectionGeometry';
import {
  clampToViewport,
  enterAutoSelect,
  readViewport,
  resetPreview,
  type SelectionState,
} from './selectionState';

const STABLE_SAMPLES = 8;
const SAMPLE_WAIT_MS = 50;

export function viewportKey(): string {
  if (window.innerWidth < 2 || window.innerHeight < 2) return '';
  return `${window.innerWidth}x${window.innerHeight}@${window.devicePixelRatio || 1}`;
}

function nextFrameOrTimeout(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(finish);
    setTimeout(finish, SAMPLE_WAIT_MS);
  });
}

/**
 * Three equal keys in a row, where the key from before the window showed counts late. A
 * viewport that already has the size of the frame painted beneath it is where the core put
 * the overlay: no resize is still to come.
 */
async function waitStableViewport(s: SelectionState, staleKey: string, token: number) {
  let state: StableState = { last: '', stable: 0 };
  for (let sampleIndex = 0; sampleIndex < STABLE_SAMPLES; sampleIndex++) {
    if (viewportFitsNativeFrame(s.run.currentGeneration)) return;
    await nextFrameOrTimeout();
    if (token !== s.run.sessionToken) return;
    readViewport(s);
    const verdict = acceptStableSample(viewportKey(), state, {
      neededStable: 2,
      staleKey,
      sampleIndex,
      allowStaleAfterSamples: 3,
    });
    state = verdict;
    if (verdict.accepted) return;
  }
}

function resetSession(s: SelectionState): void {
  const { view, run } = s;
  view.ready = false;
  run.queuedAction = null;
  run.actionRunning = false;
  readViewport(s);
  view.selection = null;
  view.drag = null;
  view.clickCount = 0;
  view.hoverHandle = null;
  view.lastPointer = null;
  view.autoSelect = false;
  run.hoverSeq += 1;
  cancelHover(s);
  view.windowRects = [];
  view.windowRectsLocal = false;
  resetPreview(s);
  view.bufferReady = false;
  view.nativeFrame = false;
  view.busy = false;
  view.errorText = '';
  clearPinTimer(s);
  view.defaultRect = null;
}

async function ask<T>(call: () => Promise<T>): Promise<T | null> {
  try {
    return await call();
  } catch {
    return null;
  }
}

/** This capture's frozen frame shows natively beneath the page: any preview image goes. */
export function adoptNativeFrame(s: SelectionState, frameReady: () => void): void {
  if (s.view.nativeFrame || nativeFrameGeneration.value !== s.run.currentGeneration) return;
  s.view.nativeFrame = true;
  const preview = s.view.preview;
  preview.src = '';
  preview.naturalWidth = 0;
  preview.naturalHeight = 0;
  preview.loaded = false;
  preview.token += 1;
  frameReady();
  runQueuedAction(s);
}

export function showCapturePreview(s: SelectionState, path: string, generation?: number): void {
  const preview = s.view.preview;
  if (!path) return;
  if (generation !== undefined && generation !== s.run.currentGeneration) return;
  if (s.view.nativeFrame) {
    preview.path = path;
    return;
  }
  if (path === preview.path && preview.src !== '') return;
  preview.loaded = false;
  preview.naturalWidth = 0;
  preview.naturalHeight = 0;
  preview.path = path;
  preview.fallbackTried = false;
  preview.seq += 1;
  preview.token += 1;
  preview.src = imageUrl(path);
  runQueuedAction(s);
}

export function onPreviewLoad(
  s: SelectionState,
  image: HTMLImageElement,
  token: number,
  frameReady: () => void,
): void {
  const preview = s.view.preview;
  if (token !== preview.token) return;
  if (image.naturalWidth > 0 && image.naturalHeight > 0) {
    preview.naturalWidth = image.naturalWidth;
    preview.naturalHeight = image.naturalHeight;
  }
  preview.loaded = true;
  frameReady();
}

/** The image scheme failed once: the same file as a data URL, else no frozen image. */
export async function onPreviewError(
  s: SelectionState,
  token: number,
  frameReady: () => void,
): Promise<void> {
  const preview = s.view.preview;
  if (token !== preview.token) return;
  if (!preview.fallbackTried && preview.path) {
    preview.fallbackTried = true;
    const session = s.run.sessionToken;
    const seq = preview.seq;
    try {
      const url = await command('capture_preview_data_url', { path: preview.path });
      if (session === s.run.sessionToken && seq === preview.seq && url) {
        preview.src = url;
        runQueuedAction(s);
        return;
      }
    } catch (error) {
      console.error('capture preview data url failed:', error);
    }
  }
  if (token !== preview.token) return;
  preview.src = '';
  preview.naturalWidth = 0;
  preview.naturalHeight = 0;
  preview.loaded = false;
  if (!s.props.expectFreeze) frameReady();
}

/** The selection starts on the window under the pointer, else on the default rectangle. */
function placeSelection(s: SelectionState, initial: Rect | null): void {
  readViewport(s);
  enterAutoSelect(s);
  if (initial) s.view.selection = clampToViewport(s, initial);
}

export async function startCaptureSession(
  s: SelectionState,
  value: unknown,
  frameReady: () => void,
): Promise<void> {
  const { view, run } = s;
  const generation = Number(value);
  if (run.unmounted || !Number.isFinite(generation) || generation === run.currentGeneration) {
    return;
  }
  run.currentGeneration = generation;
  const token = ++run.sessionToken;
  const stale = () => token !== run.sessionToken;
  const staleKey = viewportKey();
  resetSession(s);
  adoptNativeFrame(s, frameReady);

  const localFrame = captureLocalFrame.value !== null;
  let initial: Rect | null = null;
  if (localFrame) {
    // The page's own frame: no windows to snap to, the whole view is the default.
    view.windowRects = [];
    view.windowRectsLocal = true;
  } else {
    // Asked together: no answer depends on another, and each round trip waits its turn on
    // the busy main thread of a capture that has just shown.
    const [rect, rects, under] = await Promise.all([
      ask(() => command('get_capture_default_rect')),
      ask(() => command('get_capture_window_rects')),
      ask(() => command('capture_hover_rect_at_cursor')),
    ]);
    if (stale()) return;
    if (isUsable(rect)) view.defaultRect = rect;
    if (Array.isArray(rects)) {
      view.windowRects = rects.filter((entry) => isUsable(entry));
      view.windowRectsLocal = true;
    }
    if (isUsable(under)) initial = under;
  }

  await nextTick();
  if (stale()) return;
  // Over a frozen frame of the page's own size no resize is to come: the selection is laid
  // out at once, for the overlay's first frames, before the acknowledgement.
  const laidOut = viewportFitsNativeFrame(generation);
  if (laidOut) {
    placeSelection(s, initial);
    await nextTick();
    if (stale()) return;
  }
  try {
    await command('show_capture_window', { generation });
    if (stale()) return;
    const path = await ask(() => command('get_capture_preview'));
    if (stale()) return;
    if (typeof path === 'string') showCapturePreview(s, path, run.currentGeneration);
    if (view.preview.src === '' && !s.props.expectFreeze) frameReady();
  } catch (error) {
    console.error('Failed to show capture overlay:', error);
    if (stale()) return;
    if (!s.props.expectFreeze) frameReady();
  }
  if (!laidOut) {
    await waitStableViewport(s, staleKey, token);
    if (stale()) return;
    placeSelection(s, initial);
  }
  view.ready = true;
}
