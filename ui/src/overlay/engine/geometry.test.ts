import { createCanvas } from '@napi-rs/canvas';
import { describe, expect, it } from 'vitest';
import {
  actionBounds,
  cloneActionOffset,
  paddingOf,
  refreshBounds,
  snapAngle,
  snapRotationDelta,
  textBounds,
} from './geometry';
import type { DrawingAction, ShapeAction, StrokeAction, TextAction } from './model';
import { OutlineCache, renderAction } from './render';
import type { Ctx2D } from './seams';

const DEG = Math.PI / 180;

/** Paints a record and reports whether any pixel lies outside its padded bounds. */
function paintsOutsideBounds(a: DrawingAction): boolean {
  refreshBounds(a);
  const b = a.bbox!;
  const canvas = createCanvas(600, 400);
  const ctx = canvas.getContext('2d') as unknown as Ctx2D;
  renderAction(ctx, a, {
    outlines: new OutlineCache(() => null),
    taper: true,
    scale: 1,
    scratch: () => null,
  });
  const data = canvas.getContext('2d').getImageData(0, 0, 600, 400).data;
  for (let y = 0; y < 400; y++) {
    for (let x = 0; x < 600; x++) {
      if ((data[(y * 600 + x) * 4 + 3] as number) === 0) continue;
      if (x + 1 < b.x1 || x > b.x2 || y + 1 < b.y1 || y > b.y2) return true;
    }
  }
  return false;
}

describe('padded bounds', () => {
  it('cover the widest pressure highlighter and an arrow head', () => {
    const hl: StrokeAction = {
      tool: 'highlighter',
      color: '#FFCC02',
      lineWidth: 9.2 * 7,
      opacity: 0.35,
      points: [
        { x: 150, y: 200, pressure: 1 },
        { x: 450, y: 200, pressure: 1 },
      ],
      pointerType: 'pen',
    };
    expect(paddingOf(hl)).toBeGreaterThan(9.2 * 3.5 * 1.45);
    expect(paintsOutsideBounds(hl)).toBe(false);
    const arrow: DrawingAction = {
      tool: 'arrow',
      color: '#000000',
      lineWidth: 9.2,
      opacity: 1,
      points: [
        { x: 100, y: 200 },
        { x: 400, y: 200 },
      ],
    };
    expect(paintsOutsideBounds(arrow)).toBe(false);
  });

  it('follow rotation, curves and text outlines', () => {
    const rect: ShapeAction = {
      tool: 'rect',
      color: '#000',
      lineWidth: 2,
      opacity: 1,
      points: [
        { x: 0, y: 0 },
        { x: 100, y: 0.0001 },
      ],
      rotation: 90 * DEG,
    };
    refreshBounds(rect);
    expect(rect.bbox!.y2 - rect.bbox!.y1).toBeCloseTo(140, 3);
    const curve: DrawingAction = {
      tool: 'line',
      color: '#000',
      lineWidth: 2,
      opacity: 1,
      points: [
        { x: 0, y: 0 },
        { x: 50, y: 100 },
        { x: 100, y: 0 },
      ],
    };
    refreshBounds(curve);
    expect(curve.bbox).toEqual({ x1: -20, y1: -20, x2: 120, y2: 70 });
    const text: TextAction = {
      tool: 'text',
      color: '#FFF',
      lineWidth: 3.25,
      opacity: 1,
      points: [{ x: 10, y: 50 }],
      text: 'hi',
      fontSize: 20,
    };
    const plain = textBounds(text);
    text.textOutline = { enabled: true, colorMode: 'auto', color: '#FFFFFF', width: 3 };
    const outlined = textBounds(text);
    expect(plain.x1 - outlined.x1).toBe(3);
    expect(outlined.x2 - plain.x2).toBe(3);
    // Without a measured width a text reads as 200 px wide.
    expect(plain.x2).toBe(10 + 200 + 20);
    expect(actionBounds(text)).toEqual(outlined);
  });
});

describe('snapping', () => {
  it('rounds directions to the step and keeps the distance', () => {
    const p = snapAngle({ x: 0, y: 0 }, { x: 100, y: 20 });
    expect(p.x).toBeCloseTo(Math.hypot(100, 20) * Math.cos(15 * DEG));
    expect(snapAngle({ x: 0, y: 0 }, { x: 100, y: 20 }, -5)).toEqual(p);
    const ninety = snapAngle({ x: 0, y: 0 }, { x: 3, y: 50 }, 90);
    expect(ninety.x).toBeCloseTo(0);
  });

  it.each([
    [10, 12, true, 15, 5],
    [10, 12, false, 15, 12],
    [0, 44, true, 45, 45],
    [30, -8, true, NaN, -15],
  ])('rotation %s + %s (constrain %s, step %s) moves by %s', (base, delta, c, step, want) => {
    expect(snapRotationDelta(base * DEG, delta * DEG, c, step) / DEG).toBeCloseTo(want);
  });
});

it('moves a deep copy with its erasers and keeps point fields', () => {
  const eraser: DrawingAction = {
    tool: 'eraser',
    color: 'x',
    lineWidth: 8,
    opacity: 1,
    points: [{ x: 1, y: 1 }],
  };
  const pen: StrokeAction = {
    tool: 'pen',
    color: '#F00',
    lineWidth: 3,
    opacity: 1,
    points: [
      { x: 0, y: 0, pressure: 0.7 },
      { x: 5, y: 5, t: 9 },
    ],
    attachedErasers: [eraser as never],
  };
  refreshBounds(pen);
  const copy = cloneActionOffset(pen, 10, 20);
  expect(copy.points).toEqual([
    { x: 10, y: 20, pressure: 0.7 },
    { x: 15, y: 25, t: 9 },
  ]);
  expect(copy.bbox!.x1).toBe(pen.bbox!.x1 + 10);
  expect(copy.attachedErasers![0]!.points[0]).toEqual({ x: 11, y: 21 });
  expect(copy.attachedErasers![0]).not.toBe(eraser);
  expect(pen.points[0]).toEqual({ x: 0, y: 0, pressure: 0.7 });
});
