// The credits roll's phases: a shake of the button, the card unrolling, the names
// scrolling, and the close back to the meta line. Timers are the page's own; the
// component measures the list and runs the scroll through the hooks.

import { reactive } from 'vue';

export type RollPhase = 'idle' | 'shake' | 'unroll' | 'scroll' | 'close';

export const SHAKE_MS = 480;
export const UNROLL_MS = 560;
export const IDLE_CLOSE_MS = 2000;
export const RETRY_MS = 2000;
export const CLOSE_MS = 420;

/** How long one pass of a list of the given height takes. */
export function scrollDuration(heightPx: number): number {
  return Math.max(4200, Math.min(14000, heightPx * 48));
}

export interface RollHooks {
  /** The list's height in pixels, or null when the list is not there. */
  measureHeight(): number | null;
  /** The roll leaves idle: refresh the list and start loading avatars. */
  started(): void;
  startScroll(durationMs: number): void;
  stopScroll(): void;
  scrollToTop(): void;
}

export interface RollState {
  phase: RollPhase;
  hovering: boolean;
  searching: boolean;
  query: string;
}

export function createCreditsRoll(hooks: RollHooks) {
  const state = reactive<RollState>({
    phase: 'idle',
    hovering: false,
    searching: false,
    query: '',
  });
  let phaseTimers: ReturnType<typeof setTimeout>[] = [];
  let closeTimer: ReturnType<typeof setTimeout> | undefined;

  function clearTimers(): void {
    for (const timer of phaseTimers) clearTimeout(timer);
    phaseTimers = [];
    cancelClose();
  }

  function cancelClose(): void {
    clearTimeout(closeTimer);
    closeTimer = undefined;
  }

  function scheduleClose(delay: number): void {
    cancelClose();
    closeTimer = setTimeout(() => {
      closeTimer = undefined;
      requestClose(false);
    }, delay);
  }

  // Starts a pass over the list; returns its duration, or null when nothing can scroll.
  function runScroll(): number | null {
    const height = hooks.measureHeight();
    if (height === null || height <= 0) return null;
    const duration = scrollDuration(height);
    hooks.startScroll(duration);
    return duration;
  }

  function beginScroll(): void {
    const duration = runScroll();
    scheduleClose(duration === null ? RETRY_MS : 2 * duration + IDLE_CLOSE_MS);
  }

  /** A left-button press on the credits button. */
  function press(): void {
    if (state.phase !== 'idle') return;
    clearTimers();
    state.hovering = false;
    state.phase = 'shake';
    hooks.started();
    phaseTimers.push(
      setTimeout(() => {
        if (state.phase === 'shake') state.phase = 'unroll';
      }, SHAKE_MS),
      setTimeout(() => {
        if (state.phase !== 'unroll') return;
        state.phase = 'scroll';
        if (!state.searching) beginScroll();
      }, SHAKE_MS + UNROLL_MS),
    );
  }

  function requestClose(force: boolean): void {
    if (state.phase === 'idle' || state.phase === 'close') return;
    if (state.searching && !force) return;
    if (state.hovering && !force) {
      scheduleClose(IDLE_CLOSE_MS);
      return;
    }
    clearTimers();
    hooks.stopScroll();
    state.phase = 'close';
    phaseTimers.push(
      setTimeout(() => {
        state.phase = 'idle';
        state.searching = false;
        state.query = '';
        state.hovering = false;
        hooks.stopScroll();
      }, CLOSE_MS),
    );
  }

  function pointerEnter(): void {
    if (state.phase === 'idle' || state.phase === 'close') return;
    state.hovering = true;
    cancelClose();
  }

  function pointerLeave(): void {
    state.hovering = false;
    if (state.phase === 'idle' || state.phase === 'close' || state.phase === 'shake') return;
    scheduleClose(IDLE_CLOSE_MS);
  }

  /** Pointer movement anywhere in the page: over the card or not. */
  function pointerMoved(overCard: boolean): void {
    if (overCard && !state.hovering) pointerEnter();
    else if (!overCard && state.hovering) pointerLeave();
  }

  /** The window lost focus, or a press landed outside the card and the button. */
  function dismiss(): void {
    state.hovering = false;
    requestClose(true);
  }

  function openSearch(): void {
    if (state.phase === 'idle' || state.phase === 'close') return;
    state.searching = true;
    cancelClose();
    hooks.stopScroll();
  }

  function closeSearch(): void {
    state.searching = false;
    state.query = '';
    hooks.scrollToTop();
    if (state.phase === 'scroll') runScroll();
    if (!state.hovering) scheduleClose(IDLE_CLOSE_MS);
  }

  /** The dismiss button or Escape: clear a query first, close the search when empty. */
  function dismissSearch(): void {
    if (state.query !== '') state.query = '';
    else closeSearch();
  }

  /** The number of entries changed: a running scroll starts over with the new height. */
  function entriesChanged(): void {
    if (state.phase === 'scroll' && !state.searching) beginScroll();
  }

  function dispose(): void {
    clearTimers();
    hooks.stopScroll();
  }

  return {
    state,
    press,
    requestClose,
    pointerEnter,
    pointerLeave,
    pointerMoved,
    dismiss,
    openSearch,
    dismissSearch,
    closeSearch,
    entriesChanged,
    dispose,
  };
}

export type CreditsRoll = ReturnType<typeof createCreditsRoll>;
