// Ctrl with the wheel steps the width; a double click opens a text box or re-edits a text.
import { t } from '../../shell/i18n';
import {
  fontSizeForWidth,
  normalizeTextOutline,
  WIDTH_STEPS,
  type TextOutline,
} from '../../shared/toolModel';
import type { TextAction } from '../engine/model';
import { textBoxOpen } from '../pageState';
import type { PointerInput } from './pointerInput';
import { pointOf, type WheelEventLike } from './types';

/** The step a width sits on; off the steps, the first step not below it, else step 0. */
export function widthStepIndex(width: number): number {
  const exact = WIDTH_STEPS.findIndex((s) => s.width === width);
  if (exact >= 0) return exact;
  const above = WIDTH_STEPS.findIndex((s) => s.width >= width);
  return above >= 0 ? above : 0;
}

export function onWheel(input: PointerInput, e: WheelEventLike): void {
  const { host } = input;
  const { page, store, parts } = host;
  if (page.zoomPhase === 'draw' && !e.ctrlKey) {
    if (input.strokeInProgress || textBoxOpen(page)) return;
    e.preventDefault();
    parts.resumePanning?.('wheel', e as WheelEvent);
    return;
  }
  if (!e.ctrlKey || !page.active) return;
  // Ctrl with the wheel would zoom the web view itself.
  e.preventDefault();
  const from = widthStepIndex(store.lineWidth.value);
  const to = Math.min(WIDTH_STEPS.length - 1, Math.max(0, from + (e.deltaY < 0 ? 1 : -1)));
  const step = WIDTH_STEPS[to] as (typeof WIDTH_STEPS)[number];
  if (!input.strokeInProgress) store.setSelectedLineWidth?.(step.width);
  store.setLineWidth(step.width, { ...input.lastClient });
  const tool = store.currentTool.value;
  const family = tool === 'text' || tool === 'stamp' ? 'textSizes' : 'widths';
  host.toast.showWidth(step.width, t(`${family}.${step.name}`));
  host.scheduleLineWidthSave();
  host.moveCursor(input.lastClient.x, input.lastClient.y);
}

interface TextBoxSeed {
  color: string;
  fontSize: number;
  rotation: number;
  stretchX: number;
  widthPx: number;
  text: string;
  outline: TextOutline;
}

function seedTextBox(input: PointerInput, seed: TextBoxSeed, at: { x: number; y: number }): void {
  const { page } = input.host;
  page.textBoxColor = seed.color;
  page.textBoxFontSize = seed.fontSize;
  page.textBoxRotation = seed.rotation;
  page.textBoxStretchX = seed.stretchX;
  page.textBoxWidthPx = seed.widthPx;
  page.textBoxInitialText = seed.text;
  page.textBoxOutline = seed.outline;
  void input.host.nextRender().then(() => {
    page.textBoxPos = { x: at.x, y: at.y };
  });
}

export function onDoubleClick(
  input: PointerInput,
  e: { button: number; clientX: number; clientY: number },
): void {
  const { host } = input;
  const { page, store, parts } = host;
  if (parts.zoomStarting?.() || e.button !== 0 || page.penetrationMode) return;
  // Text boxes come with the text tool's store operations.
  if (!store.addTextAction) return;
  const p = pointOf(e);
  const found = store.findActionAt(p);
  if (found && found.action.tool === 'text' && store.removeAction) {
    const action = found.action as TextAction;
    input.closePopup();
    host.commitTextBox();
    store.removeAction(found.index);
    page.editedTextAction = action;
    const outline = normalizeTextOutline(action.textOutline);
    page.textOutline = outline;
    store.currentTool.value = 'text';
    const first = action.points[0] ?? p;
    seedTextBox(
      input,
      {
        color: action.color,
        fontSize: action.fontSize ?? 24,
        rotation: action.rotation ?? 0,
        stretchX: action.stretchX ?? 1,
        widthPx: action.textWidth ?? 0,
        text: action.text ?? '',
        outline,
      },
      first,
    );
    return;
  }
  if (store.currentTool.value !== 'text') return;
  input.closePopup();
  host.commitTextBox();
  seedTextBox(
    input,
    {
      color: store.currentColor.value,
      fontSize: fontSizeForWidth(store.lineWidth.value),
      rotation: 0,
      stretchX: 1,
      widthPx: 0,
      text: '',
      outline: page.textOutline,
    },
    p,
  );
}
