import { describe, expect, it } from 'vitest';
import {
  anchoredAxis,
  currentScale,
  defaultPinFileName,
  fitScale,
  minScale,
  narrowParts,
  nextOpacity,
  wheelUnits,
  windowSizeFor,
  zoomFactor,
} from './pinMath';

describe('pin window sizes and steps', () => {
  it('turns wheel events into units, capped both ways', () => {
    expect(wheelUnits(100, 0)).toBe(100);
    expect(wheelUnits(3, 1)).toBe(48);
    expect(wheelUnits(1, 2)).toBe(100);
    expect(wheelUnits(1000, 0)).toBe(240);
    expect(wheelUnits(-1000, 0)).toBe(-240);
    expect(wheelUnits(Number.NaN, 0)).toBe(0);
    // A notch of the mouse wheel is 100 units whatever pixel step the view gives it.
    expect(wheelUnits(-40, 0, 120)).toBe(-100);
    expect(wheelUnits(80, 0, -240)).toBe(200);
    expect(wheelUnits(-3, 0, 7)).toBe(-3);
    expect(zoomFactor(240)).toBeCloseTo(Math.pow(1.12, -2.4));
  });

  it('zooms three notches down to about 71 % and never past its limits', () => {
    let scale = 1;
    for (let i = 0; i < 3; i += 1) scale *= zoomFactor(100);
    expect(Math.round(scale * 100)).toBe(71);
    expect(minScale(1, 100)).toBeCloseTo(0.4);
    expect(minScale(1, 4000)).toBe(0.1);
  });

  it('fades by 5 % a notch down to 10 %', () => {
    expect(nextOpacity(1, 100)).toBe(0.95);
    expect(nextOpacity(0.12, 240)).toBe(0.1);
    expect(nextOpacity(0.95, -240)).toBe(1);
  });

  it('sizes the window around the image with its margin', () => {
    expect(windowSizeFor(1, 640, 360, 1, 12)).toEqual({ width: 664, height: 384 });
    expect(windowSizeFor(1, 640, 360, 2, 12)).toEqual({ width: 344, height: 204 });
    expect(currentScale(664, 12, 640, 1)).toBe(1);
    expect(fitScale(1920, 1080, 12, 4000, 1000, 1)).toBeCloseTo(1896 / 4000);
    expect(fitScale(1920, 1080, 12, 100, 100, 1)).toBe(1);
  });

  it('keeps the image point under the cursor when the size changes', () => {
    // The cursor at the image's middle stays at the middle of the larger image.
    expect(anchoredAxis(100, 332, 12, 664, 1304)).toBe(100 + 332 - 12 - 640);
    expect(anchoredAxis(100, 12, 12, 664, 1304)).toBe(100);
  });

  it('names a saved pin by the local date and time', () => {
    expect(defaultPinFileName(new Date(2026, 0, 5, 7, 8, 9))).toBe(
      'Quillora-pin-20260105-070809.png',
    );
  });

  it('drops bar parts as the window narrows', () => {
    expect(narrowParts(281)).toEqual({ badge: true, reset: true, lock: true, glow: true });
    expect(narrowParts(195)).toEqual({ badge: false, reset: false, lock: true, glow: true });
    expect(narrowParts(138)).toEqual({ badge: false, reset: false, lock: false, glow: false });
  });
});
