// The geometry of a region selection: plain functions over rectangles in the overlay
// page's CSS pixels (the capture monitor's logical pixels, origin at its top-left corner).

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export type Handle = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';

export const HANDLES: readonly Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

const HANDLE_TOLERANCE = 8;
const LABEL_WIDTH = 160;
const BAR_HEIGHT = 46;
const BAR_GAP = 8;
const BAR_HALF_WIDTH = 210;

const HANDLE_CURSORS: Record<Handle, string> = {
  n: 'ns-resize',
  s: 'ns-resize',
  e: 'ew-resize',
  w: 'ew-resize',
  nw: 'nwse-resize',
  se: 'nwse-resize',
  ne: 'nesw-resize',
  sw: 'nesw-resize',
};

export function handleCursor(handle: Handle): string {
  return HANDLE_CURSORS[handle];
}

/** A selection the actions can use: at least 2 x 2. */
export function isUsable(rect: Rect | null | undefined): rect is Rect {
  return !!rect && rect.width >= 2 && rect.height >= 2;
}

export function clampRect(rect: Rect, width: number, height: number): Rect {
  const left = Math.max(0, Math.min(rect.x, width));
  const top = Math.max(0, Math.min(rect.y, height));
  const right = Math.max(left, Math.min(rect.x + rect.width, width));
  const bottom = Math.max(top, Math.min(rect.y + rect.height, height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export function rectFromPoints(a: Point, b: Point): Rect {
  return {
    x: Math.min(a.x, b.x),
    y: Math.min(a.y, b.y),
    width: Math.abs(b.x - a.x),
    height: Math.abs(b.y - a.y),
  };
}

/** The origin moved by (dx, dy), kept whole inside the viewport. */
export function moveRect(origin: Rect, dx: number, dy: number, width: number, height: number) {
  return {
    x: Math.max(0, Math.min(origin.x + dx, width - origin.width)),
    y: Math.max(0, Math.min(origin.y + dy, height - origin.height)),
    width: origin.width,
    height: origin.height,
  };
}

/** The handle's edges moved by (dx, dy); an edge dragged over the opposite one flips it. */
export function resizeRect(
  origin: Rect,
  handle: Handle,
  dx: number,
  dy: number,
  width: number,
  height: number,
): Rect {
  let left = origin.x;
  let right = origin.x + origin.width;
  let top = origin.y;
  let bottom = origin.y + origin.height;
  if (handle.includes('w')) left += dx;
  if (handle.includes('e')) right += dx;
  if (handle.includes('n')) top += dy;
  if (handle.includes('s')) bottom += dy;
  const clampX = (v: number) => Math.max(0, Math.min(v, width));
  const clampY = (v: number) => Math.max(0, Math.min(v, height));
  left = clampX(left);
  right = clampX(right);
  top = clampY(top);
  bottom = clampY(bottom);
  return {
    x: Math.min(left, right),
    y: Math.min(top, bottom),
    width: Math.abs(right - left),
    height: Math.abs(bottom - top),
  };
}

/** Edges included. */
export function containsPoint(rect: Rect, point: Point): boolean {
  return (
    point.x >= rect.x &&
    point.x <= rect.x + rect.width &&
    point.y >= rect.y &&
    point.y <= rect.y + rect.height
  );
}

export function rectsDiffer(a: Rect, b: Rect): boolean {
  return (
    Math.abs(a.x - b.x) > 0.5 ||
    Math.abs(a.y - b.y) > 0.5 ||
    Math.abs(a.width - b.width) > 0.5 ||
    Math.abs(a.height - b.height) > 0.5
  );
}

/** The native default rectangle inside the viewport, or the whole viewport. */
export function defaultSelection(defaultRect: Rect | null, width: number, height: number): Rect {
  if (isUsable(defaultRect)) return clampRect(defaultRect, width, height);
  return { x: 0, y: 0, width, height };
}

export function handleAt(selection: Rect, point: Point): Handle | null {
  const left = selection.x;
  const right = selection.x + selection.width;
  const top = selection.y;
  const bottom = selection.y + selection.height;
  const t = HANDLE_TOLERANCE;
  const nearLeft = Math.abs(point.x - left) <= t;
  const nearRight = Math.abs(point.x - right) <= t;
  const nearTop = Math.abs(point.y - top) <= t;
  const nearBottom = Math.abs(point.y - bottom) <= t;
  const withinX = left - t <= point.x && point.x <= right + t;
  const withinY = top - t <= point.y && point.y <= bottom + t;
  const tests: [Handle, boolean][] = [
    ['nw', nearLeft && nearTop],
    ['ne', nearRight && nearTop],
    ['sw', nearLeft && nearBottom],
    ['se', nearRight && nearBottom],
    ['n', nearTop && withinX],
    ['s', nearBottom && withinX],
    ['w', nearLeft && withinY],
    ['e', nearRight && withinY],
  ];
  return tests.find(([, hit]) => hit)?.[0] ?? null;
}

/**
 * The first window rectangle (front-most first) holding the point, right and bottom edges
 * left out, clamped to the viewport.
 */
export function windowRectAt(
  rects: readonly Rect[],
  point: Point,
  width: number,
  height: number,
): Rect | null {
  const found = rects.find(
    (r) => r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height,
  );
  return found ? clampRect(found, width, height) : null;
}

/** The selection's size in device pixels: "W × H". */
export function sizeLabel(selection: Rect, deviceRatio: number): string {
  const w = Math.max(0, Math.round(selection.width * deviceRatio));
  const h = Math.max(0, Math.round(selection.height * deviceRatio));
  return `${w} × ${h}`;
}

export function sizeLabelPosition(selection: Rect, viewportWidth: number) {
  const top = selection.y > 30 ? selection.y - 26 : selection.y + 8;
  const left = Math.min(Math.max(0, selection.x), Math.max(0, viewportWidth - LABEL_WIDTH));
  return { top: Math.round(top), left: Math.round(left) };
}

/**
 * Below the selection, else above it, else inside its lower edge; centred on the
 * selection's centre but at least 210 px from either side.
 */
export function actionBarPosition(selection: Rect, viewportWidth: number, viewportHeight: number) {
  let top = selection.y + selection.height + BAR_GAP;
  if (top + BAR_HEIGHT > viewportHeight) {
    top = selection.y - BAR_HEIGHT - BAR_GAP;
    if (top < BAR_GAP)
      top = Math.max(BAR_GAP, selection.y + selection.height - BAR_HEIGHT - BAR_GAP);
  }
  const centre = Math.min(
    Math.max(selection.x + selection.width / 2, BAR_HALF_WIDTH),
    Math.max(BAR_HALF_WIDTH, viewportWidth - BAR_HALF_WIDTH),
  );
  return { top: Math.round(top), shift: centre - viewportWidth / 2 };
}
