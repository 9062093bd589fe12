import { describe, expect, it } from 'vitest';
import type { Pt } from '../geometry';
import type { DrawingAction } from '../model';
import { quadPoint } from '../outline';
import { toolStore, type ToolStore } from './toolTesting';

const DEG = Math.PI / 180;
const near = (a: number[][], b: number[][]) =>
  a.forEach((p, i) => p.forEach((v, j) => expect(v).toBeCloseTo(b[i]![j]!, 6)));

function selected(t: ToolStore, a: DrawingAction) {
  t.store.currentTool.value = 'select';
  t.store.setSelection([a]);
  return a;
}

/** Press on a handle (found where the store says it is), move, release. */
function reshape(
  t: ToolStore,
  a: DrawingAction,
  id: string,
  to: Pt,
  constrain = false,
  fromCenter = false,
) {
  t.store.beginReshape(a, id, handleAt(t, a, id));
  t.store.updateReshape(to, constrain, fromCenter);
  t.store.endReshape();
}

/** Where a handle of the single selected record sits, found by searching a 2 px grid. */
function handleAt(t: ToolStore, a: DrawingAction, id: string): Pt {
  for (let y = -60; y < 360; y += 2)
    for (let x = -60; x < 460; x += 2) {
      const h = t.store.findReshapeHandleAt({ x, y });
      if (h?.id === id) return { x: h.x, y: h.y };
    }
  throw new Error(`no ${id} handle on ${a.tool}`);
}

describe('reshaping one record', () => {
  const square = (t: ToolStore) => selected(t, t.rect(50, 50, 150, 150));

  it.each([
    [
      'a corner',
      {},
      { x: 200, y: 180 },
      [
        [50, 50],
        [200, 180],
      ],
    ],
    [
      'a corner, constrained to the start aspect',
      { constrain: true },
      { x: 200, y: 180 },
      [
        [50, 50],
        [200, 200],
      ],
    ],
    [
      'a corner from the centre',
      { fromCenter: true },
      { x: 170, y: 160 },
      [
        [30, 40],
        [170, 160],
      ],
    ],
    [
      'a corner onto the opposite side',
      {},
      { x: 50.4, y: 100 },
      [
        [50, 50],
        [51, 100],
      ],
    ],
  ])(
    'resizes a rectangle by %s',
    (_name, mods: { constrain?: boolean; fromCenter?: boolean }, to, expected) => {
      const t = toolStore();
      const r = square(t);
      reshape(t, r, 'br', to, mods.constrain, mods.fromCenter);
      near(t.points(r), expected);
      expect(t.store.tools.undoEntries().at(-1)?.type).toBe('drag');
      t.store.undo();
      near(t.points(r), [
        [50, 50],
        [150, 150],
      ]);
    },
  );

  it('rotates a rectangle turned by 10 degrees onto 15 with the constraint, 22 without', () => {
    for (const [constrain, expected] of [
      [true, 15],
      [false, 22],
    ] as const) {
      const t = toolStore();
      const r = square(t);
      t.store.beginReshape(r, 'rotate');
      t.store.updateReshape({
        x: 100 + 100 * Math.sin(10 * DEG),
        y: 100 - 100 * Math.cos(10 * DEG),
      });
      t.store.endReshape();
      expect((r as { rotation?: number }).rotation).toBeCloseTo(10 * DEG, 9);
      const c = { x: 100, y: 100 };
      const to = 22 * DEG;
      t.store.beginReshape(r, 'rotate', handleAt(t, r, 'rotate'));
      t.store.updateReshape(
        { x: c.x + 100 * Math.sin(to), y: c.y - 100 * Math.cos(to) },
        constrain,
      );
      t.store.endReshape();
      expect((r as { rotation?: number }).rotation! / DEG).toBeCloseTo(expected, 6);
    }
  });

  it('widens and stretches a text dragged sideways by a corner, keeping its font size', () => {
    const t = toolStore();
    t.store.addTextAction('stretch me', 100, 100, 0, 24);
    const text = selected(t, t.records()[0] as DrawingAction) as DrawingAction & {
      textWidth: number;
      fontSize: number;
      stretchX?: number;
    };
    const w = text.textWidth;
    const corner = handleAt(t, text, 'br');
    t.store.beginReshape(text, 'br', corner);
    t.store.updateReshape({ x: corner.x + w, y: corner.y });
    t.store.endReshape();
    expect(text.fontSize).toBe(24);
    expect(text.stretchX).toBeCloseTo(2, 6);
    expect(text.textWidth).toBeCloseTo(2 * w, 6);
    expect(t.points(text)[0]).toEqual([100, 100]);
  });

  it('grows a stamp evenly with the constraint', () => {
    const t = toolStore();
    t.store.addStampAction('7', 200, 150, 20);
    const stamp = selected(t, t.records()[0] as DrawingAction) as DrawingAction & {
      fontSize: number;
      stretchX?: number;
    };
    const corner = handleAt(t, stamp, 'br');
    t.store.beginReshape(stamp, 'br', corner);
    t.store.updateReshape({ x: corner.x + 40, y: corner.y + 5 }, true);
    t.store.endReshape();
    expect(stamp.stretchX).toBeUndefined();
    expect(stamp.fontSize).toBeGreaterThan(30);
  });

  it('moves a line end, snapped in direction about the other end', () => {
    const t = toolStore();
    const line = selected(
      t,
      t.stroke('line', [
        [100, 100],
        [200, 100],
      ]),
    );
    reshape(t, line, 'p1', { x: 200, y: 197 }, true);
    const [p0, p1] = line.points;
    expect([p0!.x, p0!.y]).toEqual([100, 100]);
    expect(Math.atan2(p1!.y - 100, p1!.x - 100) / DEG).toBeCloseTo(45, 6);
    expect(Math.hypot(p1!.x - 100, p1!.y - 100)).toBeCloseTo(Math.hypot(100, 97), 6);
  });

  it('bends a straight arrow so the curve passes through the pointer; a click leaves it straight', () => {
    const t = toolStore();
    const arrow = selected(
      t,
      t.stroke('arrow', [
        [100, 100],
        [300, 100],
      ]),
    );
    const steps = t.store.tools.undoEntries().length;
    t.store.beginReshape(arrow, 'bend', { x: 200, y: 100 });
    t.store.updateReshape({ x: 200, y: 100 });
    t.store.endReshape();
    expect(arrow.points).toHaveLength(2);
    expect(t.store.tools.undoEntries()).toHaveLength(steps);
    reshape(t, arrow, 'bend', { x: 200, y: 160 });
    expect(arrow.points).toHaveLength(3);
    const [a, c, b] = arrow.points as [Pt, Pt, Pt];
    const mid = quadPoint(a, c, b, 0.5);
    expect([mid.x, mid.y]).toEqual([200, 160]);
    t.store.undo();
    expect(arrow.points).toHaveLength(2);
  });

  it('turns a line about the middle of its bounds', () => {
    const t = toolStore();
    const line = selected(
      t,
      t.stroke('line', [
        [100, 100],
        [200, 100],
      ]),
    );
    const h = handleAt(t, line, 'rotate');
    t.store.beginReshape(line, 'rotate', h);
    t.store.updateReshape({ x: 150 + 100, y: 100 }, true);
    t.store.endReshape();
    near(t.points(line), [
      [150, 50],
      [150, 150],
    ]);
  });

  it('drops the cut of a reshaped rectangle (undo brings it back) but scales the cut of a pen stroke', () => {
    const t = toolStore();
    const r = t.rect(50, 50, 150, 150);
    const pen = t.stroke('pen', [
      [200, 80],
      [250, 100],
      [300, 120],
    ]);
    t.stroke('eraser', [
      [100, 20],
      [100, 200],
      [250, 200],
      [250, 20],
    ]);
    const cut = pen.attachedErasers![0]!;
    expect(r.attachedErasers![0]).toBe(cut);
    selected(t, r);
    reshape(t, r, 'br', { x: 180, y: 180 });
    expect(r.attachedErasers).toBeUndefined();
    t.store.undo();
    expect(r.attachedErasers).toEqual([cut]);
    selected(t, pen);
    const corner = handleAt(t, pen, 'br');
    t.store.beginReshape(pen, 'br', corner);
    t.store.updateReshape({ x: corner.x + 100, y: corner.y });
    t.store.endReshape();
    expect(pen.attachedErasers).toHaveLength(1);
    expect(pen.attachedErasers![0]).not.toBe(cut);
    // Twice as wide from x = 200: the cut's first point, at x = 100, goes to 0.
    expect(pen.attachedErasers![0]!.points[0]!.x).toBeCloseTo(0, 6);
    // The rectangle's cut is still the shared one, where it was.
    expect(cut.points[0]!.x).toBe(100);
  });

  it('puts everything back when the reshape is cancelled', () => {
    const t = toolStore();
    const r = square(t);
    t.store.beginReshape(r, 'br', { x: 150, y: 150 });
    t.store.updateReshape({ x: 250, y: 250 });
    t.seams.time.flushFrames();
    expect(t.committedAlpha(150, 100)).toBe(0);
    t.store.cancelDrag();
    near(t.points(r), [
      [50, 50],
      [150, 150],
    ]);
    expect(t.committedAlpha(150, 100)).toBe(255);
  });
});

describe('reshaping a group', () => {
  function group() {
    const t = toolStore();
    const a = t.rect(50, 50, 150, 100);
    const b = t.penLine(200, 300, 150);
    t.store.currentTool.value = 'select';
    t.store.setSelection([a, b]);
    // The group box: x 50..300, y 50..150.
    return { t, a, b };
  }

  it('turns by multiples of 15 degrees with the constraint, about the middle of the group', () => {
    const { t, a, b } = group();
    const h = t.store.findGroupReshapeHandleAt({ x: 175, y: 22 })!;
    expect(h.id).toBe('rotate');
    t.store.beginGroupReshape('rotate', { x: h.x, y: h.y });
    const c = { x: 175, y: 100 };
    const to = 37 * DEG;
    t.store.updateReshape({ x: c.x + 80 * Math.sin(to), y: c.y - 80 * Math.cos(to) }, true);
    t.store.endReshape();
    expect((a as { rotation?: number }).rotation! / DEG).toBeCloseTo(30, 6);
    const rectCentre = { x: 100, y: 75 };
    const turned = {
      x:
        c.x + (rectCentre.x - c.x) * Math.cos(30 * DEG) - (rectCentre.y - c.y) * Math.sin(30 * DEG),
      y:
        c.y + (rectCentre.x - c.x) * Math.sin(30 * DEG) + (rectCentre.y - c.y) * Math.cos(30 * DEG),
    };
    const [p0, p1] = a.points as [Pt, Pt];
    expect((p0.x + p1.x) / 2).toBeCloseTo(turned.x, 6);
    expect((p0.y + p1.y) / 2).toBeCloseTo(turned.y, 6);
    expect(
      Math.atan2(b.points.at(-1)!.y - b.points[0]!.y, b.points.at(-1)!.x - b.points[0]!.x) / DEG,
    ).toBeCloseTo(30, 6);
    expect(t.store.tools.undoEntries().at(-1)?.type).toBe('dragBatch');
    t.store.undo();
    expect((a as { rotation?: number }).rotation).toBeUndefined();
  });

  it('scales evenly about the opposite corner', () => {
    const { t, a, b } = group();
    t.store.beginGroupReshape('br', { x: 300, y: 150 });
    t.store.updateReshape({ x: 550, y: 160 });
    t.store.endReshape();
    // The larger of 500 / 250 and 110 / 100: twice the size from (50, 50).
    near(t.points(a), [
      [50, 50],
      [250, 150],
    ]);
    expect(t.points(b)[0]).toEqual([350, 250]);
  });
});
