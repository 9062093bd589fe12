// The right button: held, it erases with the eraser and gives the tool back on release;
// clicked twice quickly over an open text box, it commits the text.
import { recordAction, recordDiagnostic } from '../../shell/diagnostics';
import type { ToolId } from '../../shared/toolModel';
import { textBoxOpen } from '../pageState';
import type { PointerInput } from './pointerInput';
import {
  DOUBLE_RIGHT_CLICK_MS,
  DOUBLE_RIGHT_CLICK_PX,
  RIGHT_CLICK_MUTE_MS,
  type PointerEventLike,
} from './types';

export interface RightEraseState {
  active: boolean;
  toolBefore: ToolId | null;
}

export function releaseRightErase(input: PointerInput, e: PointerEventLike): void {
  const { store } = input.host;
  const toolBefore = input.rightErase.toolBefore;
  input.rightErase = { active: false, toolBefore: null };
  input.rightErasePointerId = null;
  input.releaseCapture();
  const wasDrawing = input.strokeInProgress;
  if (wasDrawing) {
    if (store.eraserMode.value === 'object') input.feed(e);
    store.endDraw();
  }
  if (toolBefore !== null) store.currentTool.value = toolBefore;
  input.setPointerHeld(false);
  input.clearPressState();
  if (wasDrawing) {
    recordDiagnostic('pointer', 'stroke end', {
      pointerType: e.pointerType,
      button: e.button,
      reason: 'rmb-erase',
    });
  }
}

export function resetDoubleRightClick(input: PointerInput): void {
  input.doubleRightClick = { lastAt: 0, lastX: 0, lastY: 0 };
}

/** A context menu on the live canvas or on the text box: a right click. */
export function onRightClick(input: PointerInput, e: { clientX: number; clientY: number }): void {
  const { host } = input;
  const { page } = host;
  const now = host.now();
  if (now < input.rightClickMutedUntil) return;
  if (!page.active || page.penetrationMode || !textBoxOpen(page)) return;
  const last = input.doubleRightClick;
  const isDouble =
    last.lastAt > 0 &&
    now - last.lastAt <= DOUBLE_RIGHT_CLICK_MS &&
    Math.hypot(e.clientX - last.lastX, e.clientY - last.lastY) <= DOUBLE_RIGHT_CLICK_PX;
  if (!isDouble) {
    input.doubleRightClick = { lastAt: now, lastX: e.clientX, lastY: e.clientY };
    return;
  }
  input.closePopup();
  host.commitTextBox();
  input.rightClickMutedUntil = now + RIGHT_CLICK_MUTE_MS;
  recordAction('text committed', { reason: 'double-right-click' });
  resetDoubleRightClick(input);
}
