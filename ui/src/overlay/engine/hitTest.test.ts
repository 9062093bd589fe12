import { describe, expect, it } from 'vitest';
import { refreshBounds } from './geometry';
import { findActionAt, findActionsInLasso, findActionsInRect, hitTestAction } from './hitTest';
import type { DrawingAction, ShapeAction, StrokeAction } from './model';
import { ActionGrid } from './spatialIndex';

const pen = (pts: [number, number][], lineWidth = 4): StrokeAction => {
  const a: StrokeAction = {
    tool: 'pen',
    color: '#F00',
    lineWidth,
    opacity: 1,
    points: pts.map(([x, y]) => ({ x, y, pressure: 0.5 })),
    pointerType: 'mouse',
  };
  refreshBounds(a);
  return a;
};

const shape = (
  tool: 'rect' | 'ellipse',
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  extra: Partial<ShapeAction> = {},
): ShapeAction => {
  const a: ShapeAction = {
    tool,
    color: '#00F',
    lineWidth: 4,
    opacity: 1,
    points: [
      { x: x0, y: y0 },
      { x: x1, y: y1 },
    ],
    ...extra,
  };
  refreshBounds(a);
  return a;
};

function scene(list: DrawingAction[]) {
  const grid = new ActionGrid(() => list);
  return (x: number, y: number, fillCounts = true) =>
    findActionAt(list, grid, { x, y }, 0, fillCounts)?.action ?? null;
}

describe('point hit tests', () => {
  it('reach exactly to the tolerance radius', () => {
    const a = pen([
      [0, 0],
      [100, 0],
    ]);
    // radius max(10, 4 * 0.65 + 5) = 10
    expect(hitTestAction(a, { x: 50, y: 10 })).toBe(true);
    expect(hitTestAction(a, { x: 50, y: 10.01 })).toBe(false);
    expect(hitTestAction(a, { x: 50, y: 14 }, 4)).toBe(true);
    // A wide pen reaches 0.65 of its width plus 5: 18 px for 20 px.
    const wide = pen(
      [
        [0, 0],
        [100, 0],
      ],
      20,
    );
    expect(hitTestAction(wide, { x: 50, y: 18 })).toBe(true);
    expect(hitTestAction(wide, { x: 50, y: 18.01 })).toBe(false);
    const line: DrawingAction = { ...a, tool: 'line', lineWidth: 20 } as DrawingAction;
    refreshBounds(line);
    expect(hitTestAction(line, { x: 50, y: 15 })).toBe(true);
    expect(hitTestAction(line, { x: 50, y: 15.5 })).toBe(false);
  });

  it('finds a borderless filled rectangle only through its fill', () => {
    const r = shape('rect', 0, 0, 100, 100, { fill: 0.5, borderless: true });
    const find = scene([r]);
    expect(find(50, 50)).toBe(r);
    expect(find(50, 50, false)).toBeNull();
    expect(hitTestAction(r, { x: 0, y: 50 }, 0, false)).toBe(false);
  });

  it('lets an outline below a translucent fill win, and an opaque fill hide it', () => {
    const stroke = pen([
      [20, 50],
      [80, 50],
    ]);
    const half = shape('ellipse', 0, 0, 100, 100, { fill: 0.5 });
    expect(scene([stroke, half])(50, 50)).toBe(stroke);
    expect(scene([half])(50, 50)).toBe(half);
    const opaque = shape('ellipse', 0, 0, 100, 100, { fill: 1 });
    expect(scene([stroke, opaque])(50, 50)).toBe(opaque);
    // The opaque fill's outline, not its fill, sits at its edge: still the top answer.
    expect(scene([stroke, opaque])(100, 50)).toBe(opaque);
  });

  it('finds a record of 9 x 8 cells through the oversize list', () => {
    const big = shape('rect', 30, 30, 1650, 1450);
    const list = [big];
    const grid = new ActionGrid(() => list);
    grid.rebuild();
    expect(grid.isOversize(big)).toBe(true);
    expect(findActionAt(list, grid, { x: 30, y: 700 })?.action).toBe(big);
  });

  it('hits rotated rectangles in their own frame', () => {
    const r = shape('rect', 0, 0, 200, 20, { rotation: Math.PI / 2 });
    expect(hitTestAction(r, { x: 100, y: -90 })).toBe(true);
    expect(hitTestAction(r, { x: 190, y: 10 })).toBe(false);
  });
});

describe('coverage', () => {
  it('selects nothing with a 2-point lasso or a flat rectangle', () => {
    const a = pen([
      [10, 10],
      [20, 20],
    ]);
    expect(
      findActionsInLasso(
        [a],
        [
          { x: 0, y: 0 },
          { x: 50, y: 50 },
        ],
      ),
    ).toEqual([]);
    expect(findActionsInRect([a], { x1: 0, y1: 15, x2: 100, y2: 15 })).toEqual([]);
  });

  it.each([
    [0.15, true],
    [0.25, false],
  ])('a stroke with %s of its length outside the marquee: selected %s', (outside, want) => {
    const a = pen([
      [0, 50],
      [200, 50],
    ]);
    const rect = { x1: 200 * outside, y1: 0, x2: 300, y2: 100 };
    expect(findActionsInRect([a], rect).length === 1).toBe(want);
  });

  it('follows a concave lasso', () => {
    // A U shape: two arms joined at the bottom; the notch between the arms is outside.
    const u = [
      { x: 0, y: 0 },
      { x: 40, y: 0 },
      { x: 40, y: 150 },
      { x: 160, y: 150 },
      { x: 160, y: 0 },
      { x: 200, y: 0 },
      { x: 200, y: 200 },
      { x: 0, y: 200 },
    ];
    const inNotch = pen([
      [70, 40],
      [130, 40],
    ]);
    const inArm = pen([
      [20, 20],
      [20, 120],
    ]);
    const acrossBase = pen([
      [10, 175],
      [190, 175],
    ]);
    expect(findActionsInLasso([inNotch, inArm, acrossBase], u)).toEqual([inArm, acrossBase]);
    // A dense lasso (simplified first) gives the same answer.
    const dense = u.flatMap((p, i) => {
      const q = u[(i + 1) % u.length]!;
      return Array.from({ length: 10 }, (_, k) => ({
        x: p.x + ((q.x - p.x) * k) / 10,
        y: p.y + ((q.y - p.y) * k) / 10,
      }));
    });
    expect(findActionsInLasso([inNotch, inArm, acrossBase], dense)).toEqual([inArm, acrossBase]);
  });

  it('uses area coverage for filled shapes and ignores erased parts', () => {
    const filled = shape('rect', 0, 0, 100, 100, { fill: 1 });
    expect(findActionsInRect([filled], { x1: 0, y1: 0, x2: 100, y2: 65 })).toEqual([filled]);
    expect(findActionsInRect([filled], { x1: 0, y1: 0, x2: 100, y2: 55 })).toEqual([]);
    const a = pen([
      [0, 50],
      [200, 50],
    ]);
    a.attachedErasers = [
      {
        tool: 'eraser',
        color: 'x',
        lineWidth: 40,
        opacity: 1,
        points: [
          { x: 140, y: 50 },
          { x: 200, y: 50 },
        ],
      },
    ];
    // 60 % of the stroke is inside; the erased 30 % no longer counts, so 60 / 70 is enough.
    expect(findActionsInRect([a], { x1: -10, y1: 0, x2: 120, y2: 100 })).toEqual([a]);
  });
});

describe('spatial index', () => {
  it('answers from the new cells after a move and the new stamp after a bring-to-front', () => {
    const a = pen([
      [10, 10],
      [50, 10],
    ]);
    const b = pen([
      [10, 10],
      [60, 10],
    ]);
    const list = [a, b];
    const grid = new ActionGrid(() => list);
    expect(grid.candidatesAt(30, 10).map((c) => c.action)).toEqual([b, a]);
    a.points = a.points.map((p) => ({ ...p, x: p.x + 1000 }));
    refreshBounds(a);
    grid.reindex(a);
    expect(grid.candidatesAt(30, 10).map((c) => c.action)).toEqual([b]);
    expect(grid.candidatesAt(1030, 10).map((c) => c.action)).toEqual([a]);
    list.reverse();
    grid.reindex(b, true);
    grid.markMapDirty();
    expect([grid.indexOf(b), grid.indexOf(a)]).toEqual([0, 1]);
    grid.markStale();
    list.push(
      pen([
        [1020, 15],
        [1040, 15],
      ]),
    );
    expect(grid.candidatesAt(1030, 10)).toHaveLength(2);
  });
});
