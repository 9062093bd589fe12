// Follows on the overlay page whether a region capture is active, from the core's start and
// end events and a slow poll that catches an end event the page missed.

import { computed, ref } from 'vue';
import { listen, type UnlistenFn } from '../shell/bridge';
import { command } from '../shell/commands';
import { clearNativeFrame, NATIVE_FRAME_EVENT, onNativeFrameShown } from './nativeFrame';

export type CaptureStartPayload = number | { generation?: unknown; bakeInk?: unknown } | null;

const POLL_INTERVAL_MS = 500;
export const CAPTURE_STARTED_DOM_EVENT = 'quilloro-capture-started';

export function useOverlayCapture() {
  const captureActive = ref(false);
  const captureGeneration = ref<number | undefined>(undefined);
  const expectFreeze = ref(false);
  const frameReady = ref(false);
  // Raised by every start and end, so that a poll answer older than the latest event loses.
  let captureToken = 0;
  let cleanup: UnlistenFn[] = [];
  let pollTimer: ReturnType<typeof setInterval> | undefined;
  let stopped = false;

  /** While the frozen frame is not shown yet, the drawings stay on top of the selection. */
  const holdDrawings = computed(
    () => captureActive.value && expectFreeze.value && !frameReady.value,
  );
  const drawingsVisible = computed(() => !captureActive.value || holdDrawings.value);

  function setCaptureActive(value: boolean): void {
    if (captureActive.value === value) return;
    captureActive.value = value;
    if (!value) {
      clearNativeFrame();
      captureGeneration.value = undefined;
      expectFreeze.value = false;
      frameReady.value = false;
    }
  }

  function onCaptureStarted(payload: unknown): void {
    captureToken += 1;
    const object =
      typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>) : null;
    const generation = typeof payload === 'number' ? payload : object?.generation;
    captureGeneration.value = typeof generation === 'number' ? generation : undefined;
    if (object?.bakeInk === true) {
      expectFreeze.value = true;
    } else if (!captureActive.value) {
      expectFreeze.value = false;
    }
    if (!captureActive.value) frameReady.value = false;
    setCaptureActive(true);
  }

  function onCaptureEnded(): void {
    captureToken += 1;
    setCaptureActive(false);
  }

  async function pollCaptureActive(options?: { allowStart?: boolean }): Promise<void> {
    const token = captureToken;
    let active: boolean;
    try {
      active = (await command('capture_is_active')) === true;
    } catch {
      return;
    }
    if (token !== captureToken) return;
    if (!active) {
      setCaptureActive(false);
    } else if (options?.allowStart || captureActive.value) {
      setCaptureActive(true);
    }
  }

  function keep(unlisten: UnlistenFn): void {
    // The page may have gone while a listener was being armed.
    if (stopped) unlisten();
    else cleanup.push(unlisten);
  }

  async function start(): Promise<void> {
    const onDomStart = (event: Event) => onCaptureStarted((event as CustomEvent).detail);
    window.addEventListener(CAPTURE_STARTED_DOM_EVENT, onDomStart);
    keep(() => window.removeEventListener(CAPTURE_STARTED_DOM_EVENT, onDomStart));
    try {
      keep(await listen('capture-started', (event) => onCaptureStarted(event.payload)));
      keep(await listen('capture-ended', onCaptureEnded));
      keep(await listen(NATIVE_FRAME_EVENT, (event) => onNativeFrameShown(event.payload)));
    } catch (error) {
      console.error('Failed to arm capture listeners:', error);
    }
    if (stopped) return;
    // A page loaded in the middle of a capture shows the selection at once.
    void pollCaptureActive({ allowStart: true });
    pollTimer = setInterval(() => void pollCaptureActive(), POLL_INTERVAL_MS);
  }

  function stop(): void {
    stopped = true;
    if (pollTimer !== undefined) clearInterval(pollTimer);
    pollTimer = undefined;
    const pending = cleanup;
    cleanup = [];
    for (const unlisten of pending) unlisten();
  }

  function onFrameReady(): void {
    if (captureActive.value) frameReady.value = true;
  }

  return {
    captureActive,
    captureGeneration,
    expectFreeze,
    frameReady,
    holdDrawings,
    drawingsVisible,
    onCaptureStarted,
    setCaptureActive,
    pollCaptureActive,
    onFrameReady,
    start,
    stop,
  };
}
