import { describe, expect, it } from 'vitest';
import {
  contrastColor,
  cycleDash,
  cycleFill,
  fontSizeForWidth,
  isDoubleTap,
  lineWidthsToConfig,
  nearestWidth,
  nextPaletteColor,
  normalizeColorOrder,
  normalizeFill,
  normalizeLineWidths,
  normalizeTextOutline,
  ratioFrom,
  toolForDigit,
} from './toolModel';

describe('tool model widths', () => {
  it.each([
    [3, 3.25],
    [300, 3.25],
    [1000, 9.2],
    [-1, 3.25],
    [NaN, 3.25],
  ])('config width %s normalises to %s', (v, want) => {
    expect(normalizeLineWidths({ stroke: v }).stroke).toBe(want);
  });

  it('takes the smaller step on an exact tie and maps widths to font sizes', () => {
    expect(nearestWidth((1.15 + 1.49) / 2)).toBe(1.15);
    expect(nearestWidth((7.09 + 9.2) / 2)).toBe(7.09);
    expect(fontSizeForWidth(9.2)).toBe(29.7);
    expect(fontSizeForWidth(0)).toBe(16);
    expect(lineWidthsToConfig({ stroke: 3.2, highlighter: 0, eraser: 9, text: 1.2 })).toEqual({
      stroke: 325,
      highlighter: 325,
      eraser: 920,
      text: 115,
    });
  });
});

describe('tool model styles and colours', () => {
  it('cycles dash and fill with wrap and snaps fills', () => {
    expect(cycleDash('dotted', 1)).toBe('solid');
    expect(cycleDash('bogus', -1)).toBe('dotted');
    expect(normalizeFill(true)).toBe(1);
    expect(normalizeFill(0.375)).toBe(0.25);
    expect(cycleFill(1, 1)).toBe(0);
  });

  it('normalises a colour order to a permutation of the palette', () => {
    expect(normalizeColorOrder(['#000000', 'black', '#ff3b30', '#000000'])).toEqual([
      '#000000',
      '#FF3B30',
      '#FF6B35',
      '#FFCC02',
      '#34C759',
      '#007AFF',
      '#5856D6',
      '#FFFFFF',
    ]);
    expect(nextPaletteColor(['#FF3B30', '#FF6B35'], '#ff3b30', 1)).toBe('#FF6B35');
    expect(nextPaletteColor(['#FF3B30', '#FF6B35'], '#123456', 1)).toBe('#FF3B30');
  });

  it('picks contrast colours and reads outlines', () => {
    expect(contrastColor('#FFCC02')).toBe('#000000');
    expect(contrastColor('#007AFF')).toBe('#FFFFFF');
    expect(contrastColor('nope')).toBe('#000000');
    expect(normalizeTextOutline({ color: '#00FF00' })).toEqual({
      enabled: false,
      colorMode: 'fixed',
      color: '#00FF00',
      width: 3,
    });
    expect(normalizeTextOutline(undefined).colorMode).toBe('auto');
  });

  it('applies the double-tap rule, the digit keys and the page ratio', () => {
    const tap = { lastAt: 0 };
    expect(isDoubleTap(tap, 1000)).toBe(false);
    expect(isDoubleTap(tap, 1400)).toBe(true);
    expect(isDoubleTap(tap, 1500)).toBe(false);
    expect(toolForDigit('8')).toBe('laser');
    expect(toolForDigit('9')).toBeNull();
    expect(ratioFrom(1.25, 1.25)).toBe(1);
    expect(ratioFrom(1.5, 1.25)).toBeCloseTo(1.2);
    expect(ratioFrom(20, 1)).toBe(4);
  });
});
