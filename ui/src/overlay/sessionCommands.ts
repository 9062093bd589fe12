// Copy and paste, the whiteboard and the way out of drawing. A copy puts one thing on a
// clipboard: the selection on the page's own, else the whiteboard or the screen as an image.
import { command } from '../shell/commands';
import { recordAction, recordDiagnostic, recordSession } from '../shell/diagnostics';
import { t } from '../shell/i18n';
import { valueToText } from '../shell/text';
import { shouldResetWhiteboard, whiteboardBackgroundColor } from '../shared/generalSettings';
import type { PageContext } from './context';
import { commitTextBox, dropTextBox, leavePenetrationIfNeeded } from './modes';
import { zoomActive } from './pageState';

/** The pause before the native grab, once the toast and cursor are gone from the screen. */
export const SCREEN_GRAB_SETTLE_MS = 32;
/**
 * Frames to wait before the grab. The web view's compositor hands a changed frame to the
 * window about one frame after the page drew it, later on a busy machine: by the fourth
 * frame the one without the toast and cursor has left the page, and the core then waits
 * until the window has drawn it.
 */
export const SCREEN_GRAB_FRAMES = 4;

export interface GrabWaits {
  nextRender(): Promise<void>;
  requestFrame(fn: () => void): unknown;
  setTimeout(fn: () => void, ms: number): unknown;
}

const recordCopy = (message: string, detail: unknown, level?: 'warn' | 'error') =>
  recordDiagnostic('copy', message, detail, level);

export function createSessionCommands(ctx: PageContext, waits: GrabWaits) {
  const { page, store, toast, parts } = ctx;
  const frame = () => new Promise<void>((resolve) => waits.requestFrame(() => resolve()));
  const sleep = (ms: number) => new Promise<void>((resolve) => waits.setTimeout(resolve, ms));

  async function copyScreen(reason = 'unknown'): Promise<void> {
    if (zoomActive(page)) {
      parts.copyZoomView?.(reason);
      return;
    }
    if (page.copyInProgress) {
      recordCopy('copyScreen skipped', { reason, cause: 'already-copying' }, 'warn');
      return;
    }
    recordCopy('copyScreen invoked', { reason });
    page.copyInProgress = true;
    try {
      // The grab must not see the toast, the text box or the cursor.
      page.screenGrabActive = true;
      toast.dispose();
      await waits.nextRender();
      for (let i = 0; i < SCREEN_GRAB_FRAMES; i++) await frame();
      await sleep(SCREEN_GRAB_SETTLE_MS);
      await command('copy_screen');
      recordCopy('clipboard tip shown', { type: 'screen', reason });
      toast.showMessage(t('overlay.copiedToClipboard'));
    } catch (error) {
      console.error('Copy screen failed:', error);
      recordCopy('copyScreen failed', { reason, error: valueToText(error) }, 'error');
      toast.showMessage(t('overlay.copyFailed'));
    } finally {
      page.screenGrabActive = false;
      page.copyInProgress = false;
    }
  }

  async function copyWhiteboard(reason = 'unknown'): Promise<void> {
    if (page.copyInProgress) {
      recordCopy('copyWhiteboard skipped', { reason, cause: 'already-copying' }, 'warn');
      return;
    }
    // A blank page is not worth a clipboard image.
    const dataUrl = store.canClear.value
      ? store.exportAsDataURL(whiteboardBackgroundColor(page.whiteboardBackground))
      : null;
    if (!dataUrl) {
      recordCopy('copyWhiteboard skipped', { reason, cause: 'empty-canvas' }, 'warn');
      return;
    }
    recordCopy('copyWhiteboard invoked', { reason });
    page.copyInProgress = true;
    try {
      await command('copy_whiteboard', { dataUrl });
      recordCopy('clipboard tip shown', { type: 'whiteboard', reason });
      toast.showMessage(t('overlay.copiedToClipboard'));
    } catch (error) {
      console.error('Copy whiteboard failed:', error);
      recordCopy('copyWhiteboard failed', { reason, error: valueToText(error) }, 'error');
      toast.showMessage(t('overlay.copyFailed'));
    } finally {
      page.copyInProgress = false;
    }
  }

  /** The copy key: the selection when it copies anything, else the whiteboard or the screen. */
  function copySelectionOrScreen(reason: string): number {
    const count = store.copySelection();
    if (count > 0) {
      recordCopy('selection copied', { reason, count });
      toast.showMessage(t('overlay.copiedSelection', { count }));
      return count;
    }
    if (page.whiteboardMode) void copyWhiteboard(reason);
    else void copyScreen(reason);
    return 0;
  }

  /** The toolbar's copy button never looks at the selection. */
  function copyButton(reason: string): void {
    if (page.whiteboardMode) void copyWhiteboard(reason);
    else void copyScreen(reason);
  }

  function paste(reason: string): void {
    if (!store.hasCopiedActions()) return;
    const count = store.pasteClipboard();
    if (count === 0) return;
    if (store.currentTool.value !== 'select') store.currentTool.value = 'select';
    recordCopy('selection pasted', { reason, count });
    toast.showMessage(t('overlay.pastedSelection', { count }));
  }

  function syncWhiteboard(active: boolean): void {
    command('set_whiteboard_mode', { active }).catch((error: unknown) => {
      console.error('Failed to sync whiteboard mode:', error);
    });
  }

  async function enterWhiteboard({ fromDefaultEntry = false } = {}): Promise<void> {
    if (page.whiteboardMode) return;
    if (page.penetrationMode) {
      await leavePenetrationIfNeeded(ctx);
      if (page.whiteboardMode) return;
    }
    const reset = shouldResetWhiteboard({
      whiteboardPreserveDrawings: page.whiteboardPreserveDrawings,
      preserveDrawings: page.preserveDrawings,
      fromDefaultEntry,
      hasDrawings: store.canClear.value,
    });
    if (reset) {
      store.hardReset();
      recordAction('canvas hard reset', { reason: 'whiteboard-entry' });
    }
    page.whiteboardMode = true;
    store.setShapeFillMode('color');
    dropTextBox(ctx);
    syncWhiteboard(true);
    if (!fromDefaultEntry) store.currentTool.value = 'pen';
    recordSession('whiteboard entered', { fromDefaultEntry });
    toast.showMessage(t('overlay.whiteboardReady'));
  }

  function exitWhiteboard(): void {
    if (!page.whiteboardMode) return;
    page.whiteboardMode = false;
    syncWhiteboard(false);
    dropTextBox(ctx);
    if (!page.whiteboardPreserveDrawings) {
      store.hardReset();
      recordAction('canvas hard reset', { reason: 'whiteboard-exit' });
    }
    recordSession('whiteboard exited');
    toast.showMessage(t('overlay.whiteboardExit'));
  }

  function toggleWhiteboard(): void {
    if (page.whiteboardMode) exitWhiteboard();
    else void enterWhiteboard();
  }

  /** Asks the core to end drawing; its "overlay-mode-changed" does the rest. */
  function exitDrawing(reason = 'unknown'): void {
    recordAction('exit drawing', { reason });
    commitTextBox(ctx);
    dropTextBox(ctx);
    command('exit_drawing').catch((error: unknown) => {
      console.error('Failed to exit drawing:', error);
    });
  }

  function togglePenetrationMode(): void {
    if (page.whiteboardMode) return;
    command('toggle_penetration_mode').catch((error: unknown) => {
      console.error('Failed to toggle penetration mode:', error);
    });
  }

  function exitPenetrationMode(): void {
    command('exit_penetration_mode').catch((error: unknown) => {
      console.error('Failed to exit penetration mode:', error);
    });
  }

  return {
    copyScreen,
    copyWhiteboard,
    copySelectionOrScreen,
    copyButton,
    paste,
    enterWhiteboard,
    exitWhiteboard,
    toggleWhiteboard,
    exitDrawing,
    togglePenetrationMode,
    exitPenetrationMode,
  };
}

export type SessionCommands = ReturnType<typeof createSessionCommands>;
