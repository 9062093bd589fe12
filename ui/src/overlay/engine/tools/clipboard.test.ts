import { describe, expect, it } from 'vitest';
import { toolStore } from './toolTesting';

describe('the internal clipboard', () => {
  it('cascades pastes 12 px apart from the same source and restarts on a new copy', () => {
    const t = toolStore();
    const source = t.rect(50, 50, 100, 80);
    t.store.setSelection([source]);
    expect(t.store.copySelection()).toBe(1);
    const firsts = [1, 2, 3].map(() => {
      expect(t.store.pasteClipboard()).toBe(1);
      return t.points(t.records().at(-1)!)[0];
    });
    expect(firsts).toEqual([
      [62, 62],
      [74, 74],
      [86, 86],
    ]);
    expect(t.store.selectedActions.value).toEqual([t.records().at(-1)]);
    t.store.setSelection([source]);
    t.store.copySelection();
    t.store.pasteClipboard();
    expect(t.points(t.records().at(-1)!)[0]).toEqual([62, 62]);
  });

  it('copies in drawing order, pastes as one step, and is not moved by the source', () => {
    const t = toolStore();
    const a = t.penLine(10, 60, 20);
    const b = t.rect(100, 100, 150, 150);
    t.store.setSelection([b, a]);
    t.store.copySelection();
    t.store.setSelection([a]);
    t.store.nudgeSelected(50, 0);
    expect(t.store.pasteClipboard()).toBe(2);
    const [pa, pb] = t.records().slice(-2);
    expect(pa!.tool).toBe('pen');
    expect(t.points(pa!)[0]).toEqual([22, 32]);
    expect(pb!.bbox!.x1).toBeLessThan(112);
    expect(pb).not.toBe(b);
    expect(t.store.tools.undoEntries().at(-1)?.type).toBe('paste');
    t.store.undo();
    expect(t.records()).toEqual([a, b]);
    expect(t.store.selectedActions.value).toEqual([]);
    t.store.redo();
    expect(t.store.selectedActions.value).toEqual([pa, pb]);
  });

  it('copies nothing without a selection, pastes nothing while drawing, and survives a hard reset', () => {
    const t = toolStore();
    const a = t.penLine(10, 60, 20);
    expect(t.store.copySelection()).toBe(0);
    expect(t.store.hasCopiedActions()).toBe(false);
    t.store.setSelection([a]);
    t.store.copySelection();
    t.store.startDraw({ x: 5, y: 5 });
    expect(t.store.pasteClipboard()).toBe(0);
    t.store.hardReset();
    expect(t.records()).toEqual([]);
    expect(t.store.hasCopiedActions()).toBe(true);
    expect(t.store.pasteClipboard()).toBe(1);
    expect(t.points(t.records()[0]!)[0]).toEqual([22, 32]);
  });
});
