// The pin window's sizes and steps as plain functions. Scale 1 is one image pixel per device
// pixel; window sizes and positions are logical (CSS) pixels unless named physical.

export const MAX_SCALE = 4;
export const ZOOM_STEP = 1.12;
export const DRAG_THRESHOLD_SQ = 16;
export const MIN_CONTENT_WIDTH = 40;
export const MIN_CONTENT_HEIGHT = 20;

const LINE_UNITS = 16;
const PAGE_UNITS = 100;
const MAX_UNITS = 240;

const NOTCH = 120;

/**
 * Wheel units of one event: lines count 16, pages 100, pixels 1; at most 240 either way. A
 * mouse wheel's notches (legacy `wheelDeltaY` in whole multiples of 120) count 100 each, the
 * pixel step this web view gives a notch being its own.
 */
export function wheelUnits(deltaY: number, deltaMode: number, wheelDeltaY = 0): number {
  let units: number;
  if (Number.isFinite(wheelDeltaY) && wheelDeltaY !== 0 && wheelDeltaY % NOTCH === 0) {
    units = (-wheelDeltaY / NOTCH) * 100;
  } else {
    const delta = Number.isFinite(deltaY) ? deltaY : 0;
    units = delta * (deltaMode === 1 ? LINE_UNITS : deltaMode === 2 ? PAGE_UNITS : 1);
  }
  return Math.min(MAX_UNITS, Math.max(-MAX_UNITS, units));
}

/** One notch (100 units) up enlarges by 1.12. */
export function zoomFactor(units: number): number {
  return Math.pow(ZOOM_STEP, -units / 100);
}

/** A notch down lowers the opacity by 5 %, within 10 % and 100 %, two decimals. */
export function nextOpacity(opacity: number, units: number): number {
  const next = Math.min(1, Math.max(0.1, opacity - (units / 100) * 0.05));
  return Math.round(next * 100) / 100;
}

/** The image is never narrower than 40 device pixels. */
export function minScale(dpr: number, imageWidth: number): number {
  return Math.max(0.1, (MIN_CONTENT_WIDTH * dpr) / Math.max(1, imageWidth));
}

export function windowSizeFor(
  scale: number,
  imageWidth: number,
  imageHeight: number,
  dpr: number,
  pad: number,
): { width: number; height: number } {
  return {
    width: Math.max(1, Math.round((Math.max(1, imageWidth) * scale) / dpr + 2 * pad)),
    height: Math.max(1, Math.round((Math.max(1, imageHeight) * scale) / dpr + 2 * pad)),
  };
}

export function currentScale(
  innerWidth: number,
  pad: number,
  imageWidth: number,
  dpr: number,
): number {
  if (!(imageWidth > 0)) return 1;
  return Math.max(1, innerWidth - 2 * pad) / (imageWidth / dpr);
}

/** The largest scale up to 1 at which the image fits the available screen area. */
export function fitScale(
  availWidth: number,
  availHeight: number,
  pad: number,
  imageWidth: number,
  imageHeight: number,
  dpr: number,
): number {
  const aw = Math.max(1, availWidth - 2 * pad);
  const ah = Math.max(1, availHeight - 2 * pad);
  return Math.max(
    0,
    Math.min(1, (aw * dpr) / Math.max(1, imageWidth), (ah * dpr) / Math.max(1, imageHeight)),
  );
}

/** The window's new corner on one axis that keeps the image point under the cursor. */
export function anchoredAxis(
  windowStart: number,
  cursor: number,
  pad: number,
  oldSize: number,
  newSize: number,
): number {
  const fraction = Math.min(1, Math.max(0, (cursor - pad) / Math.max(1, oldSize - 2 * pad)));
  return Math.round(windowStart + cursor - pad - fraction * Math.max(1, newSize - 2 * pad));
}

export function zoomPercent(scale: number): number {
  return Math.max(1, Math.round(scale * 100));
}

function two(value: number): string {
  return String(value).padStart(2, '0');
}

/** "Quillora-pin-YYYYMMDD-HHMMSS.png" in local time. */
export function defaultPinFileName(date: Date): string {
  return (
    `Quillora-pin-${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}` +
    `-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}.png`
  );
}

/** Which parts of the bar still fit a window this wide. */
export function narrowParts(width: number): {
  badge: boolean;
  reset: boolean;
  lock: boolean;
  glow: boolean;
} {
  return { badge: width > 280, reset: width > 195, lock: width > 166, glow: width > 138 };
}
