// The overlay page's copy: the selected annotations when there are any, else the
// whiteboard as an image, else the whole monitor with the drawings. One copy at a time.
import { nextTick } from 'vue';
import { command } from '../shell/commands';
import { recordDiagnostic } from '../shell/diagnostics';
import { t } from '../shell/i18n';
import { whiteboardBackgroundColor } from '../shared/generalSettings';
import type { PageContext } from './context';
import { zoomActive } from './pageState';

const GRAB_SETTLE_MS = 32;

export interface CopyOptions {
  ctx: PageContext;
  /** Shared with the zoom view's copy. */
  lock: { inProgress: boolean };
  copyZoomView(reason: string): Promise<void>;
}

function frame(): Promise<void> {
  return new Promise((resolve) => window.requestAnimationFrame(() => resolve()));
}

export function createCopy({ ctx, lock, copyZoomView }: CopyOptions) {
  const { page, store, toast } = ctx;

  async function copyScreen(reason = 'unknown'): Promise<void> {
    if (zoomActive(page)) return copyZoomView(reason);
    if (lock.inProgress) {
      recordDiagnostic('copy', 'copyScreen skipped', { reason, cause: 'already-copying' }, 'warn');
      return;
    }
    recordDiagnostic('copy', 'copyScreen invoked', { reason });
    lock.inProgress = true;
    // The toast, text box, cursor and guides leave the screen before it is read.
    page.screenGrabActive = true;
    toast.dispose();
    try {
      await nextTick();
      await frame();
      await frame();
      await new Promise((resolve) => window.setTimeout(resolve, GRAB_SETTLE_MS));
      await command('copy_screen');
      recordDiagnostic('copy', 'clipboard tip shown', { type: 'screen', reason });
      page.screenGrabActive = false;
      toast.showMessage(t('overlay.copiedToClipboard'));
    } catch (error) {
      console.error('Copy screen failed:', error);
      recordDiagnostic('copy', 'copyScreen failed', { reason, error: String(error) }, 'error');
      page.screenGrabActive = false;
      toast.showMessage(t('overlay.copyFailed'));
    } finally {
      page.screenGrabActive = false;
      lock.inProgress = false;
    }
  }

  async function copyWhiteboard(reason = 'unknown'): Promise<void> {
    if (lock.inProgress) {
      recordDiagnostic(
        'copy',
        'copyWhiteboard skipped',
        { reason, cause: 'already-copying' },
        'warn',
      );
      return;
    }
    const dataUrl = store.exportAsDataURL(whiteboardBackgroundColor(page.whiteboardBackground));
    if (!dataUrl) {
      recordDiagnostic('copy', 'copyWhiteboard skipped', { reason, cause: 'empty-canvas' }, 'warn');
      return;
    }
    recordDiagnostic('copy', 'copyWhiteboard invoked', { reason });
    lock.inProgress = true;
    try {
      await command('copy_whiteboard', { dataUrl });
      recordDiagnostic('copy', 'clipboard tip shown', { type: 'whiteboard', reason });
      toast.showMessage(t('overlay.copiedToClipboard'));
    } catch (error) {
      console.error('Copy whiteboard failed:', error);
      recordDiagnostic('copy', 'copyWhiteboard failed', { reason, error: String(error) }, 'error');
      toast.showMessage(t('overlay.copyFailed'));
    } finally {
      lock.inProgress = false;
    }
  }

  /** The copy key: the selection when there is one, else the board or the screen. */
  function copySelectionOrScreen(reason: string): number {
    const count = store.copySelection();
    if (count > 0) {
      recordDiagnostic('copy', 'selection copied', { reason, count });
      toast.showMessage(t('overlay.copiedSelection', { count }));
      return count;
    }
    if (page.whiteboardMode) void copyWhiteboard(reason);
    else void copyScreen(reason);
    return 0;
  }

  /** The toolbar's copy button: never the selection. */
  function copyButton(reason: string): void {
    if (page.whiteboardMode) void copyWhiteboard(reason);
    else void copyScreen(reason);
  }

  return { copyScreen, copyWhiteboard, copySelectionOrScreen, copyButton };
}
