import { describe, expect, it } from 'vitest';
import { laserOutline, laserSizeFactor } from './laserStroke';
import { toolStore, type ToolStore } from './toolTesting';

/** A laser stroke drawn at 16 ms a sample along y, from x0 to x1 in steps. */
function laser(t: ToolStore, x0: number, x1: number, y: number, step = 4, end = true) {
  t.store.currentTool.value = 'laser';
  t.store.startDraw({ x: x0, y });
  for (let x = x0 + step; x <= x1; x += step) {
    t.seams.time.advance(16);
    t.store.draw({ x, y });
  }
  if (end) t.store.endDraw();
}

/** The live layer's strongest alpha along a row between two columns. */
function rowInk(t: ToolStore, x0: number, x1: number, y: number): number {
  t.seams.time.flushFrames();
  let most = 0;
  for (let x = x0; x <= x1; x++) most = Math.max(most, t.liveAlpha(x, y));
  return most;
}

describe('laser trails', () => {
  it('never enter the drawing, and count for clearing while they show', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    laser(t, 20, 200, 100);
    expect(t.records()).toEqual([]);
    expect(t.store.canUndo.value).toBe(false);
    expect(t.store.canClear.value).toBe(true);
    expect(rowInk(t, 150, 200, 100)).toBeGreaterThan(200);
    t.store.clearAll();
    expect(t.store.canClear.value).toBe(false);
    expect(rowInk(t, 20, 200, 100)).toBe(0);
  });

  it('in trail mode lose their first second while still being drawn, and are gone 1.2 s after', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    // 2 s of drawing, 4 px every 16 ms: x 20 .. 520 would run off; go slower.
    laser(t, 20, 270, 100, 2, false);
    expect(t.seams.time.now - 10_000).toBeGreaterThan(1900);
    expect(rowInk(t, 20, 40, 100)).toBe(0);
    expect(rowInk(t, 250, 270, 100)).toBeGreaterThan(200);
    t.store.endDraw();
    t.seams.time.advance(1100);
    expect(rowInk(t, 260, 270, 100)).toBeGreaterThan(0);
    t.seams.time.advance(200);
    expect(rowInk(t, 20, 300, 100)).toBe(0);
    expect(t.store.canClear.value).toBe(false);
  });

  it('held still shows a dot of the base size at the pointer', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    t.store.currentTool.value = 'laser';
    t.store.startDraw({ x: 100, y: 100 });
    t.store.draw({ x: 110, y: 100 });
    t.seams.time.advance(3000);
    t.seams.time.flushFrames();
    expect(t.liveAlpha(110, 100)).toBe(255);
    // Base size 4.6: inked 4 px from the pointer, not 6; the old start is gone.
    expect(t.liveAlpha(110 + 4, 100)).toBeGreaterThan(0);
    expect(t.liveAlpha(110 + 6, 100)).toBe(0);
    expect(t.liveAlpha(100, 100)).toBe(0);
    t.store.endDraw();
  });

  it('in writing mode stay together, fade out together and clear on a late new stroke', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    t.store.setLaserMode('writing');
    laser(t, 20, 100, 100);
    t.seams.time.advance(900);
    laser(t, 20, 100, 150);
    // 1.2 s after the second one ended: half way through the fade.
    t.seams.time.advance(1200);
    const first = rowInk(t, 40, 80, 100);
    expect(first).toBeGreaterThan(100);
    expect(first).toBeLessThan(150);
    expect(rowInk(t, 40, 80, 150)).toBe(first);
    t.seams.time.advance(300);
    expect(rowInk(t, 20, 100, 100)).toBe(0);
    expect(t.store.canClear.value).toBe(false);
  });

  it('in writing mode a stroke begun more than a second after the last one clears the old writing', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    t.store.setLaserMode('writing');
    laser(t, 20, 100, 100);
    t.seams.time.advance(1100);
    laser(t, 20, 100, 150, 4, false);
    expect(rowInk(t, 20, 100, 100)).toBe(0);
    expect(rowInk(t, 20, 100, 150)).toBe(255);
    t.store.endDraw();
  });

  it('a change of mode clears the trails at once', () => {
    const t = toolStore();
    laser(t, 20, 100, 100);
    t.store.setLaserMode('writing');
    expect(t.store.canClear.value).toBe(false);
    expect(rowInk(t, 20, 100, 100)).toBe(0);
  });

  it('shows in a capture export as it looks at that moment', () => {
    const t = toolStore();
    t.store.setLineWidths({ stroke: 9.2 });
    laser(t, 20, 100, 100);
    const now = t.store.exportCaptureInkLayer();
    expect(now).not.toBeNull();
    t.seams.time.advance(1300);
    expect(t.store.exportCaptureInkLayer()).toBeNull();
  });
});

describe('the laser outline', () => {
  it.each([
    [0, 180, 0.25],
    [0, 1, 1 - (1 - 179 / 180) ** 4 * 0.75],
    [600, 0, 1 - 0.5 ** 4],
    [1200, 0, 0],
  ])('a point %s ms old, %s from the head, has %s of the base size', (age, k, factor) => {
    expect(laserSizeFactor(age, k)).toBeCloseTo(factor, 9);
  });

  it('closes around every point of a stroke, tip and tail', () => {
    const pts = Array.from({ length: 20 }, (_, i) => ({ x: i * 5, y: Math.sin(i / 3) * 10 }));
    const out = laserOutline(pts, () => 3, 3, false);
    expect(out[0]).toEqual(out.at(-1));
    for (const p of pts) {
      const nearest = Math.min(...out.map((q) => Math.hypot(q.x - p.x, q.y - p.y)));
      expect(nearest).toBeLessThanOrEqual(3 + 1e-9);
    }
    expect(laserOutline(pts.slice(0, 1), () => 0.4, 3, false)).toEqual([]);
  });
});
