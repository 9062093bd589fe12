import { describe, expect, it } from 'vitest';
import type { InkPoint } from './model';
import { isStraightEnough, linePressure } from './straighten';

const along = (len: number, f: (t: number) => number, n = 41): InkPoint[] =>
  Array.from({ length: n }, (_, i) => ({
    x: (len * i) / (n - 1),
    y: f(i / (n - 1)),
    pressure: 0.5,
  }));

describe('straightness test', () => {
  it.each([
    ['an 11 px stroke', along(11, () => 0), false],
    ['a 200 px stroke bulging 20 px', along(200, (t) => 20 * Math.sin(Math.PI * t)), true],
    ['a 200 px stroke bulging 25 px', along(200, (t) => 25 * Math.sin(Math.PI * t)), false],
    [
      'a gentle S leaving the band on both sides',
      along(200, (t) => 18 * Math.sin(2 * Math.PI * t)),
      false,
    ],
    ['a single point', [{ x: 0, y: 0 }], false],
  ])('%s: %s', (_, pts, want) => expect(isStraightEnough(pts)).toBe(want));

  it('weights pressure by length and ignores the held tail', () => {
    const pts: InkPoint[] = [
      { x: 0, y: 0, pressure: 0.2 },
      { x: 100, y: 0, pressure: 0.4 },
      { x: 200, y: 0, pressure: 0.8 },
      { x: 203, y: 0, pressure: 1 },
      { x: 204, y: 0, pressure: 1 },
    ];
    expect(linePressure(pts)).toBeCloseTo(0.6);
  });
});
