import { describe, expect, it } from 'vitest';
import {
  applyTaper,
  FLAT_PROFILE,
  INK_STYLE,
  liveTailLength,
  nextLiveChunk,
  nodeRadius,
  polylineLength,
  roundCorner,
  SPEED_PROFILE,
  strokeMetrics,
  strokeNodes,
  TAPER_PROFILE,
  taperLengths,
} from './ink';
import { buildStrokeOutline, signedArea, unionPath } from './outline';
import type { InkPoint } from './model';

const line = (n: number, step: number, extra: Partial<InkPoint> = {}): InkPoint[] =>
  Array.from({ length: n }, (_, i) => ({ x: i * step, y: 0, ...extra }));

describe('ink nodes', () => {
  it('widens with pen pressure only', () => {
    expect(nodeRadius(10, 1, true, 1)).toBeCloseTo(5 * 1.45);
    expect(nodeRadius(10, 0.05, true, 1)).toBeCloseTo(5 * 0.595);
    expect(nodeRadius(10, 0.05, false, 1)).toBe(5);
    const mouse = strokeNodes(line(20, 3, { pressure: 0.2 }), 6, INK_STYLE, 'mouse', null);
    expect(new Set(mouse.map((n) => n.r))).toEqual(new Set([3]));
  });

  it('resets the speed scale to 1 for samples with the same timestamp', () => {
    const pts: InkPoint[] = [
      { x: 0, y: 0, t: 0 },
      { x: 50, y: 0, t: 1 },
      { x: 100, y: 0, t: 1 },
    ];
    const nodes = strokeNodes(pts, 10, INK_STYLE, 'mouse', SPEED_PROFILE);
    // Sample 1 is fast (50 px/ms): narrowed; the last, with no time step, is back at 1.
    expect(nodes[1]?.r).toBeLessThan(5);
    expect(nodes[nodes.length - 1]?.r).toBe(5);
  });

  it('rounds a 90 degree corner in 12 steps and leaves a 5 degree bend alone', () => {
    const sharp = roundCorner({ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 20 });
    expect(sharp).toHaveLength(13);
    expect(sharp[0]).toEqual({ x: 12, y: 0 });
    expect(sharp[12]).toEqual({ x: 20, y: 8 });
    const b = { x: 20, y: 0 };
    const gentle = roundCorner({ x: 0, y: 0 }, b, { x: 40, y: 20 * Math.tan((5 * Math.PI) / 180) });
    expect(gentle).toEqual([b]);
  });

  it('ends exactly under the pointer', () => {
    const pts = line(10, 4);
    const nodes = strokeNodes(pts, 4, INK_STYLE, 'mouse', null);
    expect(nodes[nodes.length - 1]).toMatchObject({ x: 36, y: 0 });
    expect(nodes[1]?.x).toBeCloseTo(4 * 0.35);
  });
});

describe('taper', () => {
  it('keeps start and belly within 70 % of a short stroke', () => {
    const L = taperLengths(10, 9.2, TAPER_PROFILE, { speed: 1, turn: 0, entrySpeed: 1 });
    expect(L.start + L.belly).toBeCloseTo(7);
    expect(taperLengths(0, 5, TAPER_PROFILE, { speed: 1, turn: 0, entrySpeed: 1 })).toEqual({
      start: 0,
      belly: 0,
      thread: 0,
    });
  });

  it('thins the end of a fast pen stroke and leaves the flat profile untouched', () => {
    const nodes = strokeNodes(line(60, 5), 6, INK_STYLE, 'mouse', null);
    const metrics = strokeMetrics(nodes);
    expect(metrics.speed).toBe(1);
    const tapered = applyTaper(nodes, 6, polylineLength(nodes), TAPER_PROFILE, { metrics });
    const last = tapered[tapered.length - 1];
    expect(last?.r).toBeLessThan(3 * 0.3);
    expect(tapered[0]?.r).toBeLessThan(3 * 0.3);
    expect(tapered.length).toBeGreaterThan(nodes.length);
    expect(applyTaper(nodes, 6, 300, FLAT_PROFILE, { metrics })).toEqual(nodes);
  });

  it('draws a highlighter as a constant ribbon with round ends', () => {
    const path = buildStrokeOutline(
      line(30, 3, { pressure: 0.5 }),
      20,
      'mouse',
      'highlighter',
      false,
    );
    expect(new Set(path.circles.map((c) => c.r))).toEqual(new Set([10]));
  });
});

describe('union path', () => {
  it('is one closed ribbon plus node circles, all wound positively', () => {
    const nodes = [
      { x: 0, y: 0, r: 4 },
      { x: 20, y: 0, r: 6 },
      { x: 20, y: 20, r: 2 },
      { x: 0, y: 30, r: 5 },
    ];
    for (const order of [nodes, [...nodes].reverse()]) {
      const p = unionPath(order);
      expect(p.polygon.length).toBe(3 * 4 * 2);
      expect(signedArea(p.polygon)).toBeGreaterThan(0);
      expect(p.circles).toHaveLength(4);
    }
    // A node inside its neighbour adds no quad; coincident nodes neither.
    expect(
      unionPath([
        { x: 0, y: 0, r: 10 },
        { x: 1, y: 0, r: 2 },
      ]).polygon,
    ).toEqual([]);
    expect(unionPath([{ x: 5, y: 5, r: 3 }]).circles).toHaveLength(1);
  });
});

describe('live chunks', () => {
  it.each([
    [96, 0, Infinity, null],
    [97, 0, Infinity, { start: 0, end: 64, nextStart: 56 }],
    [161, 56, Infinity, { start: 56, end: 128, nextStart: 120 }],
    [152, 56, Infinity, null],
    // The tail keeps the whole end taper: the chunk stops at the last sample before it.
    [300, 0, 100, { start: 0, end: 100, nextStart: 92 }],
    [300, 0, 63, null],
  ])('n=%s from %s, ending by %s', (n, s, lastEnd, want) =>
    expect(nextLiveChunk(n, s, lastEnd)).toEqual(want),
  );

  it('keep the longest end taper a width can have in the tail, none for flat ink', () => {
    expect(liveTailLength(9.2, TAPER_PROFILE)).toBeCloseTo(3.2 * 9.2 * 1.9 * 1.5 + 2, 9);
    expect(liveTailLength(9.2, FLAT_PROFILE)).toBe(0);
  });
});
