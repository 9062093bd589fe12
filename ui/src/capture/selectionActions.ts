// Finishing a region screenshot: copy or pin the selection (queued while the frozen frame
// is still coming), or cancel it.

import { nextTick } from 'vue';
import { command } from '../shell/commands';
import { t } from '../shell/i18n';
import { readViewport, type CaptureAction, type SelectionState } from './selectionState';

/** A pin normally ends the capture when it shows; this ends it when it does not. */
export const PIN_HIDE_MS = 5000;

export function clearPinTimer(s: SelectionState): void {
  if (s.run.pinHideTimer !== undefined) clearTimeout(s.run.pinHideTimer);
  s.run.pinHideTimer = undefined;
}

export async function runCaptureAction(s: SelectionState, action: CaptureAction): Promise<void> {
  const { view, run } = s;
  if (!view.ready || view.busy || run.actionRunning || !s.hasCaptureSelection.value) return;
  if (!s.frameAvailable()) {
    run.queuedAction = action;
    view.busy = true;
    view.errorText = '';
    return;
  }
  const token = run.sessionToken;
  run.actionRunning = true;
  run.queuedAction = null;
  view.busy = true;
  view.errorText = '';
  readViewport(s);
  try {
    await nextTick();
    const generation = run.currentGeneration;
    const args = {
      generation,
      selection: { ...view.selection! },
      viewportWidth: view.viewportWidth,
      viewportHeight: view.viewportHeight,
    };
    if (action === 'copy') {
      await command('capture_copy', args);
      if (token === run.sessionToken) view.busy = false;
    } else {
      clearPinTimer(s);
      run.pinHideTimer = setTimeout(() => {
        run.pinHideTimer = undefined;
        view.busy = false;
        command('hide_capture_window', { generation }).catch(() => undefined);
      }, PIN_HIDE_MS);
      await command('capture_pin', args);
    }
  } catch (error) {
    console.error('Screenshot action failed:', error);
    if (token === run.sessionToken) {
      clearPinTimer(s);
      view.errorText = t('capture.failed');
      view.busy = false;
    }
  } finally {
    if (token === run.sessionToken) run.actionRunning = false;
  }
}

/** Runs the action queued while the frame was not known, once it is. */
export function runQueuedAction(s: SelectionState): void {
  const action = s.run.queuedAction;
  if (!action || !s.frameAvailable() || s.run.actionRunning) return;
  s.run.queuedAction = null;
  s.view.busy = false;
  void runCaptureAction(s, action);
}

export function cancelCapture(s: SelectionState): void {
  const generation = s.run.currentGeneration >= 0 ? s.run.currentGeneration : s.props.generation;
  if (generation === undefined) return;
  s.run.queuedAction = null;
  s.run.actionRunning = false;
  clearPinTimer(s);
  s.view.busy = false;
  command('capture_cancel', { generation }).catch(() => undefined);
}

/** Esc cancels at any time; Enter and Ctrl+C copy a usable selection. */
export function onCaptureKeyDown(s: SelectionState, event: KeyboardEvent): void {
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopImmediatePropagation();
    cancelCapture(s);
    return;
  }
  const copyKey =
    event.key === 'Enter' || ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'c');
  if (!copyKey || !s.view.ready || !s.hasCaptureSelection.value) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  void runCaptureAction(s, 'copy');
}
