// Text records: committed at once from the editor's text, measured in the text font so the
// record knows its width; and the editor's placement, the same transform the canvas uses.
import { normalizeTextOutline } from '../../../shared/toolModel';
import { textBounds, textLineHeight, textLines } from '../geometry';
import type { TextAction } from '../model';
import { textFont } from '../render';
import type { DrawingToolApi } from '../toolApi';

export const MIN_EDITOR_FONT = 8.6;
export const MAX_EDITOR_FONT = 120;

/** A stretch that is a positive finite number, else 1. */
const validStretch = (s: unknown): number =>
  typeof s === 'number' && Number.isFinite(s) && s > 0 ? s : 1;

export function createTextTool(api: DrawingToolApi) {
  function addTextAction(
    text: string,
    x: number,
    y: number,
    _ignored: unknown,
    fontSize: number,
    color?: string,
    textOutline?: unknown,
    rotation?: number,
    stretchX?: number,
  ): void {
    const rec: TextAction = {
      tool: 'text',
      color: color ?? api.state.currentColor,
      lineWidth: api.state.lineWidths.text,
      opacity: 1,
      points: [{ x, y }],
      text,
      fontSize,
    };
    if (typeof rotation === 'number' && Number.isFinite(rotation) && rotation !== 0)
      rec.rotation = rotation;
    const outline = normalizeTextOutline(textOutline);
    if (textOutline !== undefined && outline.enabled) rec.textOutline = outline;
    const font = textFont(fontSize);
    const widths = textLines(text).map((line) => api.display.measureText(font, line)?.width);
    if (widths.every((w): w is number => typeof w === 'number')) {
      const stretch = validStretch(stretchX);
      rec.textWidth = Math.max(1, Math.max(0, ...widths) * stretch);
      if (Math.abs(stretch - 1) >= 1e-6) rec.stretchX = stretch;
      rec.bbox = textBounds(rec);
    }
    api.commitRecord(rec);
  }

  return { addTextAction };
}

/** A font size after a wheel turn in the editor: 2 px a step, kept within 8.6 to 120. */
export function wheelFontSize(size: number, deltaY: number): number {
  const next = size + (deltaY < 0 ? 2 : -2);
  return Math.min(MAX_EDITOR_FONT, Math.max(MIN_EDITOR_FONT, next));
}

/**
 * The editor's CSS transform: to the record point (its first line centred on it), then a
 * horizontal stretch about x = 2 and the rotation about the box centre, as the canvas paints.
 */
export function editorTransform(
  x: number,
  y: number,
  fontSize: number,
  lines: number,
  rotation: number,
  stretch: number,
  boxWidthPx: number,
): string {
  const lh = textLineHeight(fontSize);
  const move = `translate(${x}px, ${y - lh / 2}px)`;
  const s = validStretch(stretch);
  const r = Number.isFinite(rotation) ? rotation : 0;
  if (r === 0 && s === 1) return move;
  const cx = 2 + boxWidthPx / 2;
  const cy = (Math.max(1, lines) * lh) / 2;
  const g = 2 * (1 - s) - cx;
  const cos = Math.cos(r);
  const sin = Math.sin(r);
  const e = cx + cos * g + sin * cy;
  const f = cy + sin * g - cos * cy;
  return `${move} matrix(${cos * s}, ${sin * s}, ${-sin}, ${cos}, ${e}, ${f})`;
}
