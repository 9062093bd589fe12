import { describe, expect, it } from 'vitest';
import {
  approach,
  approachPoint,
  classifyZoomKey,
  limitHit,
  scaleLabel,
  startScale,
  viewRect,
  wheelSteps,
  zoomBy,
  type ZoomKeyContext,
} from './zoomMath';

describe('zoom numbers', () => {
  it('the next zoom starts where the last one ended, unless that was actual size', () => {
    expect(startScale(null)).toBe(2);
    expect(startScale(3.05)).toBe(3.05);
    expect(startScale(1)).toBe(2);
    expect(startScale(Number.NaN)).toBe(2);
  });

  it('steps of 1.25 stay between 1 and 8, and only a step that changes nothing hits a limit', () => {
    expect(zoomBy(2, 1)).toBeCloseTo(2.5);
    expect(zoomBy(2, -1, 2)).toBeCloseTo(1.28);
    expect(zoomBy(7, 1)).toBe(8);
    expect(zoomBy(Number.NaN, 1)).toBe(1.25);
    expect(limitHit(7, 8, 1)).toBeNull();
    expect(limitHit(8, 8, 1)).toBe('max');
    expect(limitHit(1, 1, -1)).toBe('min');
    expect(scaleLabel(8)).toBe('8');
    expect(scaleLabel(2.44)).toBe('2.4');
  });

  it('wheel deltas of 40 px zoom out one step on the third, carrying 20', () => {
    let carry = 0;
    const steps: number[] = [];
    for (const dy of [40, 40, 40]) {
      const r = wheelSteps(carry, dy, 0);
      carry = r.carry;
      steps.push(r.steps);
    }
    expect(steps).toEqual([0, 0, -1]);
    expect(carry).toBe(20);
    expect(wheelSteps(0, -1, 1).steps).toBe(0);
    expect(wheelSteps(0, -1, 2).steps).toBe(1);
    expect(wheelSteps(5, Number.NaN, 0)).toEqual({ steps: 0, carry: 5 });
  });

  it('the screen point under the focus stays under it at every scale', () => {
    const focus = { x: 480, y: 270 };
    for (const s of [1, 2, 3.5, 8]) {
      const r = viewRect(focus, 1920, 1080, s);
      expect(r.x + (focus.x / 1920) * r.width).toBeCloseTo(focus.x);
      expect(r.y + (focus.y / 1080) * r.height).toBeCloseTo(focus.y);
    }
    expect(viewRect({ x: 5000, y: -10 }, 1920, 1080, 2)).toEqual({
      x: 960,
      y: 0,
      width: 960,
      height: 540,
    });
  });

  it('smoothing reaches its target exactly once close enough', () => {
    expect(approach(1, 2, 16, 70)).toBeGreaterThan(1);
    expect(approach(1.999, 2, 16, 70)).toBe(2);
    expect(approach(Number.NaN, 2, 16, 70)).toBe(2);
    expect(approach(1, 2, 0, 70)).toBe(1);
    expect(approachPoint({ x: 0, y: 0 }, { x: 10, y: 0 }, 16, 0)).toEqual({ x: 10, y: 0 });
    expect(approachPoint({ x: 9.99, y: 0 }, { x: 10, y: 0 }, 16, 12)).toEqual({ x: 10, y: 0 });
  });
});

describe('zoom keys', () => {
  const key = (
    k: string,
    mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey', boolean>> = {},
  ) => ({
    key: k,
    code: k === '`' ? 'Backquote' : undefined,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });
  const pan: ZoomKeyContext = { phase: 'pan', localEscape: false, toolKey: null };
  const draw: ZoomKeyContext = { phase: 'draw', localEscape: false, toolKey: null };
  const cases: [string, ReturnType<typeof key>, ZoomKeyContext, string][] = [
    ['off passes everything', key('Escape'), { ...pan, phase: 'off' }, 'pass'],
    ['Esc in pan exits', key('Escape'), pan, 'exit'],
    ['Esc in draw resumes panning', key('Escape'), draw, 'resumePan'],
    [
      'Esc in draw with a selection is the page own',
      key('Escape'),
      { ...draw, localEscape: true },
      'pass',
    ],
    ['Ctrl+C in pan copies the view', key('c', { ctrlKey: true }), pan, 'copy'],
    ['Ctrl+Alt+C in pan is blocked', key('c', { ctrlKey: true, altKey: true }), pan, 'block'],
    ['ArrowUp zooms in', key('ArrowUp'), pan, 'zoomIn'],
    ['minus zooms out', key('-'), pan, 'zoomOut'],
    ['Space passes', key(' '), pan, 'pass'],
    ['the current tool key fixes the view', key('1'), { ...pan, toolKey: 'current' }, 'lock'],
    [
      'another tool key fixes it and selects',
      key('2'),
      { ...pan, toolKey: 'other' },
      'lockAndPass',
    ],
    ['other keys in pan are swallowed', key('q'), pan, 'block'],
    ['the whiteboard key is not available zoomed', key('W'), draw, 'block'],
    ['click-through keys neither', key('`'), draw, 'block'],
    ['drawing keys pass in draw', key('z', { ctrlKey: true }), draw, 'pass'],
  ];
  it.each(cases)('%s', (_name, event, context, expected) => {
    expect(classifyZoomKey(event, context)).toBe(expected);
  });
});
