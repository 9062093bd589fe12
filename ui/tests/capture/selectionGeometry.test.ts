import { describe, expect, it } from 'vitest';
import {
  actionBarPosition,
  clampRect,
  containsPoint,
  defaultSelection,
  handleAt,
  moveRect,
  rectFromPoints,
  rectsDiffer,
  resizeRect,
  sizeLabel,
  sizeLabelPosition,
  windowRectAt,
  type Handle,
  type Rect,
} from '../../src/capture/selectionGeometry';

const W = 1920;
const H = 1080;
const rect = (x: number, y: number, width: number, height: number): Rect => ({
  x,
  y,
  width,
  height,
});

describe('selection geometry', () => {
  it.each([
    ['inside', rect(10, 20, 30, 40), rect(10, 20, 30, 40)],
    ['over the right and bottom edges', rect(1900, 1070, 50, 50), rect(1900, 1070, 20, 10)],
    ['left of and above the viewport', rect(-10, -20, 30, 40), rect(0, 0, 20, 20)],
    ['wholly outside', rect(2000, 10, 30, 40), rect(1920, 10, 0, 40)],
  ])('clamps %s to the viewport', (_, input, expected) => {
    expect(clampRect(input, W, H)).toEqual(expected);
  });

  it('spans two points in any order', () => {
    expect(rectFromPoints({ x: 50, y: 10 }, { x: 20, y: 40 })).toEqual(rect(20, 10, 30, 30));
  });

  it.each([
    ['right and down', 100, 50, rect(200, 150, 300, 200)],
    ['past the right and bottom edges', 5000, 5000, rect(1620, 880, 300, 200)],
    ['past the left and top edges', -500, -500, rect(0, 0, 300, 200)],
  ])('moves %s, never leaving the viewport', (_, dx, dy, expected) => {
    expect(moveRect(rect(100, 100, 300, 200), dx, dy, W, H)).toEqual(expected);
  });

  it.each<[Handle, number, number, Rect]>([
    ['se', 10, 20, rect(100, 100, 310, 220)],
    ['n', 0, -30, rect(100, 70, 300, 230)],
    ['e', -50, 99, rect(100, 100, 250, 200)],
    // The left edge dragged past the right one flips the rectangle.
    ['w', 400, 0, rect(400, 100, 100, 200)],
    ['nw', -500, -500, rect(0, 0, 400, 300)],
    ['s', 0, 5000, rect(100, 100, 300, 980)],
  ])('resizes by the %s handle', (handle, dx, dy, expected) => {
    expect(resizeRect(rect(100, 100, 300, 200), handle, dx, dy, W, H)).toEqual(expected);
  });

  it('contains its edges and tells real differences from rounding', () => {
    const r = rect(10, 10, 20, 20);
    expect(containsPoint(r, { x: 10, y: 30 })).toBe(true);
    expect(containsPoint(r, { x: 30.01, y: 20 })).toBe(false);
    expect(rectsDiffer(r, rect(10.5, 9.5, 20.5, 19.5))).toBe(false);
    expect(rectsDiffer(r, rect(10, 10, 20.6, 20))).toBe(true);
  });

  it('takes the native default when it has room, else the whole viewport', () => {
    expect(defaultSelection(rect(0, 0, 1920, 1040), W, H)).toEqual(rect(0, 0, 1920, 1040));
    expect(defaultSelection(rect(1800, 0, 500, 1040), W, H)).toEqual(rect(1800, 0, 120, 1040));
    expect(defaultSelection(rect(0, 0, 1.5, 500), W, H)).toEqual(rect(0, 0, W, H));
    expect(defaultSelection(null, W, H)).toEqual(rect(0, 0, W, H));
  });

  it.each<[number, number, Handle | null]>([
    [100, 100, 'nw'],
    [92, 108, 'nw'],
    [400, 100, 'ne'],
    [100, 300, 'sw'],
    [407, 305, 'se'],
    [250, 95, 'n'],
    [250, 300, 's'],
    [100, 200, 'w'],
    [400, 200, 'e'],
    [250, 200, null],
    [91, 200, null],
    [250, 309, null],
  ])('at (%d, %d) finds the handle %s', (x, y, handle) => {
    expect(handleAt(rect(100, 100, 300, 200), { x, y })).toBe(handle);
  });

  it('snaps to the front-most window holding the point, right and bottom edges left out', () => {
    const windows = [rect(100, 100, 200, 100), rect(50, 50, 400, 400), rect(1800, 0, 400, 200)];
    expect(windowRectAt(windows, { x: 100, y: 100 }, W, H)).toEqual(windows[0]);
    expect(windowRectAt(windows, { x: 300, y: 150 }, W, H)).toEqual(windows[1]);
    expect(windowRectAt(windows, { x: 1900, y: 10 }, W, H)).toEqual(rect(1800, 0, 120, 200));
    expect(windowRectAt(windows, { x: 10, y: 10 }, W, H)).toBeNull();
  });

  it('labels the size in device pixels', () => {
    expect(sizeLabel(rect(0, 0, 100.4, 50), 1)).toBe('100 × 50');
    expect(sizeLabel(rect(0, 0, 100.4, 50), 2)).toBe('201 × 100');
  });

  it.each([
    ['above the selection', rect(100, 200, 50, 50), { top: 174, left: 100 }],
    ['inside it near the top', rect(100, 20, 50, 50), { top: 28, left: 100 }],
    ['kept inside the right edge', rect(1850, 200, 50, 50), { top: 174, left: 1760 }],
  ])('puts the size label %s', (_, selection, expected) => {
    expect(sizeLabelPosition(selection, W)).toEqual(expected);
  });

  it.each([
    ['below the selection', rect(800, 100, 300, 200), H, 308, 950 - 960],
    ['above it in the bottom 62 px', rect(800, 1000, 300, 60), H, 946, 950 - 960],
    ['inside its lower edge when it is full height', rect(0, 0, 1920, 1080), H, 1026, 0],
    ['at least 8 px from the top', rect(0, 0, 300, 50), 60, 8, 210 - 960],
    ['210 px from the right side at most', rect(1880, 300, 40, 40), H, 348, 1710 - 960],
  ])('puts the action bar %s', (_, selection, height, top, shift) => {
    expect(actionBarPosition(selection, W, height)).toEqual({ top, shift });
  });
});
