import { describe, expect, it } from 'vitest';
import type { DrawingAction } from './model';
import { arrowBaseDistance, OutlineCache, paintRecord } from './render';
import type { Ctx2D } from './seams';

/** A context that records the calls made on it. */
function recorder(): { ctx: Ctx2D; calls: string[] } {
  const calls: string[] = [];
  const ctx = new Proxy({} as Record<string, unknown>, {
    get(target, key: string) {
      if (key in target) return target[key];
      if (key === 'measureText') return () => ({ width: 10 });
      return (...args: unknown[]) =>
        calls.push(`${key}${key === 'setLineDash' ? JSON.stringify(args[0]) : ''}`);
    },
    set(target, key: string, value) {
      target[key] = value;
      return true;
    },
  }) as unknown as Ctx2D;
  return { ctx, calls };
}

const env = { outlines: new OutlineCache(() => null), taper: true, scale: 1, scratch: () => null };

describe('painting records', () => {
  it('skips arrows under 2 px and gives a 20 px arrow a 9 px head', () => {
    expect(arrowBaseDistance(1.9, 3)).toBeNull();
    expect(20 - arrowBaseDistance(20, 3.25)!).toBe(9);
    expect(200 - arrowBaseDistance(200, 3.25)!).toBe(18);
    const { ctx, calls } = recorder();
    const tiny: DrawingAction = {
      tool: 'arrow',
      color: '#000',
      lineWidth: 3,
      opacity: 1,
      points: [
        { x: 0, y: 0 },
        { x: 1, y: 1 },
      ],
    };
    paintRecord(ctx, tiny, env);
    expect(calls).not.toContain('fill');
  });

  it('strokes a dashed pen without filling an outline', () => {
    const { ctx, calls } = recorder();
    const pen: DrawingAction = {
      tool: 'pen',
      color: '#000',
      lineWidth: 4,
      opacity: 1,
      dashStyle: 'dashed',
      pointerType: 'pen',
      points: [
        { x: 0, y: 0, pressure: 1 },
        { x: 30, y: 10, pressure: 0.1 },
        { x: 60, y: 0, pressure: 1 },
      ],
    };
    paintRecord(ctx, pen, env);
    expect(calls).toContain('setLineDash[16,12]');
    expect(calls).toContain('stroke');
    expect(calls).not.toContain('fill');
    expect(calls).not.toContain('bezierCurveTo');
  });

  it('shows a 1 px placeholder for a borderless mosaic rectangle without its sample', () => {
    const { ctx, calls } = recorder();
    const rect: DrawingAction = {
      tool: 'rect',
      color: '#000',
      lineWidth: 6,
      opacity: 1,
      fill: 1,
      fillMode: 'mosaic',
      borderless: true,
      points: [
        { x: 0, y: 0 },
        { x: 50, y: 40 },
      ],
    };
    paintRecord(ctx, rect, env);
    expect(calls).toContain('stroke');
    expect((ctx as unknown as { lineWidth: number }).lineWidth).toBe(1);
  });
});
