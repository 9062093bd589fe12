import { describe, expect, it } from 'vitest';
import { shallowRef } from 'vue';
import type { TextAction } from '../model';
import { useDrawing } from '../store';
import { testSeams } from '../testing';
import { editorTransform, wheelFontSize } from './text';
import { toolStore } from './toolTesting';

describe('text records', () => {
  it('commits at once, measured in the text font, and paints', () => {
    const t = toolStore();
    t.store.currentColor.value = '#00AA00';
    t.store.addTextAction('short\na longer line', 50, 100, 0, 24);
    const text = t.records()[0] as TextAction;
    expect(text).toMatchObject({
      tool: 'text',
      color: '#00AA00',
      text: 'short\na longer line',
      fontSize: 24,
    });
    expect(text.textWidth).toBeGreaterThan(100);
    expect(text.bbox!.y2 - text.bbox!.y1).toBe(2 * 31 + 20);
    expect(t.store.tools.undoEntries().at(-1)).toEqual({ type: 'add', action: text });
    let inked = 0;
    for (let x = 52; x < 52 + text.textWidth!; x++) if (t.committedAlpha(x, 100) > 0) inked++;
    expect(inked).toBeGreaterThan(10);
  });

  it('an outline of width 3 pads the bounds by 3 on each side; stretch widens the text', () => {
    const t = toolStore();
    t.store.addTextAction('Hello', 50, 100, 0, 24);
    t.store.addTextAction('Hello', 50, 100, 0, 24, '#000', { enabled: true, width: 3 });
    t.store.addTextAction('Hello', 50, 100, 0, 24, '#000', undefined, 0, 1.5);
    const [plain, outlined, stretched] = t.records() as TextAction[];
    expect(outlined!.bbox!.x1).toBe(plain!.bbox!.x1 - 3);
    expect(outlined!.bbox!.y2).toBe(plain!.bbox!.y2 + 3);
    expect(outlined!.textOutline).toMatchObject({ enabled: true, width: 3 });
    expect(plain!.textOutline).toBeUndefined();
    expect(stretched!.stretchX).toBe(1.5);
    expect(stretched!.textWidth).toBeCloseTo(plain!.textWidth! * 1.5, 9);
  });

  it('without a drawing context on the live canvas it has no width and no bounds', () => {
    const seams = testSeams({ width: 400, height: 300, dpr: 1 });
    const blind = { width: 400, height: 300, getContext: () => null };
    const store = useDrawing(shallowRef(blind), shallowRef(blind), { seams });
    store.addTextAction('abc', 10, 10, 0, 24, undefined, undefined, 0, 2);
    const text = store.tools.records()[0] as TextAction;
    expect([text.textWidth, text.bbox, text.stretchX]).toEqual([undefined, undefined, undefined]);
    // It reads as 200 px wide.
    expect(store.findActionAt({ x: 190, y: 10 })?.action).toBe(text);
  });
});

describe('the text editor', () => {
  it.each([
    [9, 1, 8.6],
    [119, -1, 120],
    [24, -1, 26],
  ])('from size %s a wheel turn of %s gives %s', (size, delta, expected) => {
    expect(wheelFontSize(size, delta)).toBe(expected);
  });

  it('turned a quarter, the editor box turns about the centre of the text', () => {
    // Font 20: line height 26; a 100 px wide box of one line, its centre 52 px right and
    // 13 px down of the editor origin at (x, y - 13).
    const m = /matrix\(([^)]*)\)/.exec(editorTransform(10, 20, 20, 1, Math.PI / 2, 1, 100))!;
    const [a, b, c, d, e, f] = m[1]!.split(',').map(Number) as number[];
    const apply = (x: number, y: number) => [a! * x + c! * y + e!, b! * x + d! * y + f!];
    const centre = apply(52, 13);
    expect(centre[0]).toBeCloseTo(52, 9);
    expect(centre[1]).toBeCloseTo(13, 9);
    // The box's left end now points up from the centre.
    const left = apply(2, 13);
    expect(left[0]).toBeCloseTo(52, 9);
    expect(left[1]).toBeCloseTo(13 - 50, 9);
    expect(editorTransform(10, 20, 20, 1, 0, 1, 100)).toBe('translate(10px, 7px)');
  });
});
