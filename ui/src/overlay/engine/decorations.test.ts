import { describe, expect, it } from 'vitest';
import { buildGlowImage, paintSelectionDecorations, type DecorationState } from './decorations';
import { refreshBounds } from './geometry';
import type { DrawingAction } from './model';
import { OutlineCache } from './render';
import type { Ctx2D } from './seams';
import { napiBitmaps } from './testing';

const rect = (x: number, w: number, h: number): DrawingAction => {
  const a: DrawingAction = {
    tool: 'rect',
    color: '#FF0000',
    lineWidth: 4,
    opacity: 1,
    fill: 1,
    points: [
      { x, y: 0 },
      { x: x + w, y: h },
    ],
  };
  refreshBounds(a);
  return a;
};

const env = { outlines: new OutlineCache(), taper: true, scale: 1, scratch: () => null };

describe('lasso glow', () => {
  it('leaves only a blue halo and falls back to two boxes past the pixel budget', () => {
    const budget = { used: 0 };
    const small = buildGlowImage(rect(0, 60, 40), 1, budget, napiBitmaps(), env)!;
    // Page point to glow pixel (scale 1): red, blue and alpha.
    const at = (x: number, y: number) => {
      const d = small.bitmap.ctx.getImageData(x - small.x, y - small.y, 1, 1).data;
      return [d[0], d[2], d[3]];
    };
    // The record itself is cut away; just outside its outline the halo is blue.
    expect(at(30, 20)).toEqual([0, 0, 0]);
    const halo = at(30, -3);
    expect(halo.slice(0, 2)).toEqual([0, 255]);
    expect(halo[2]).toBeGreaterThan(0);

    // Two 2500 x 2000 glows fit into 16 million pixels, a third does not.
    budget.used = 0;
    const big = [0, 1, 2].map((i) =>
      buildGlowImage(rect(i * 10, 2500, 2000), 1, budget, napiBitmaps(), env),
    );
    expect(big.map((g) => g !== null)).toEqual([true, true, false]);

    const widths: number[] = [];
    const ctx = new Proxy({} as Record<string, unknown>, {
      get: (target, key: string) =>
        key in target
          ? target[key]
          : key === 'stroke'
            ? () => widths.push(target.lineWidth as number)
            : () => undefined,
      set: (target, key: string, value) => ((target[key] = value), true),
    }) as unknown as Ctx2D;
    const lassoed = rect(0, 2500, 2000);
    const state: DecorationState = {
      selected: [],
      dragging: new Set(),
      dragOffset: { x: 0, y: 0 },
      hovered: null,
      groupReshape: false,
      groupBox: null,
      marqueeRect: null,
      marqueeHits: [],
      lassoPath: null,
      lassoHits: [lassoed],
      glowFor: (a) => buildGlowImage(a, 1, budget, napiBitmaps(), env),
    };
    paintSelectionDecorations(ctx, state);
    expect(widths).toEqual([4, 1]);
  });
});
