// The zoom's numbers as pure functions: scale limits and steps, the visible rectangle,
// smoothing toward a target, wheel steps and the key classification.

export const ZOOM_STEP = 1.25;
export const MIN_SCALE = 1;
export const MAX_SCALE = 8;
export const DEFAULT_SCALE = 2;
export const WHEEL_LINE_PX = 33;
export const WHEEL_PAGE_PX = 100;
export const WHEEL_STEP_PX = 100;
export const SCALE_TAU_MS = 70;
export const EXIT_SCALE_TAU_MS = 40;
export const FOCUS_LAG_MS_PER_SCALE = 12;
export const EXIT_MAX_MS = 320;
export const FIRST_FRAME_MS = 16;
export const MAX_FRAME_MS = 64;
const SCALE_SNAP = 0.002;
const FOCUS_SNAP = 0.05;

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type ZoomLimit = 'max' | 'min' | null;

export function limitScale(s: number): number {
  return Number.isFinite(s) ? Math.min(MAX_SCALE, Math.max(MIN_SCALE, s)) : MIN_SCALE;
}

export function zoomBy(s: number, steps: number, count = 1): number {
  return limitScale(limitScale(s) * ZOOM_STEP ** (steps * count));
}

/** The starting scale of a zoom: the last one when it magnified, else 2. */
export function startScale(last: number | null | undefined): number {
  return typeof last === 'number' && Number.isFinite(last) && last > 1 ? last : DEFAULT_SCALE;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** The part of the viewport shown at this scale; the point under the focus stays put. */
export function viewRect(focus: Point, width: number, height: number, scale: number): Rect {
  const r = limitScale(scale);
  const w = width / r;
  const h = height / r;
  const fx = Number.isFinite(focus.x) ? clamp(focus.x, 0, width) : 0;
  const fy = Number.isFinite(focus.y) ? clamp(focus.y, 0, height) : 0;
  return {
    x: clamp(fx * (1 - 1 / r), 0, width - w),
    y: clamp(fy * (1 - 1 / r), 0, height - h),
    width: w,
    height: h,
  };
}

export function approach(current: number, target: number, dt: number, tau: number): number {
  if (!Number.isFinite(current)) return target;
  if (!(dt > 0) || !(tau > 0)) return current;
  const next = current + (target - current) * (1 - Math.exp(-dt / tau));
  return Math.abs(target - next) < SCALE_SNAP ? target : next;
}

export function approachPoint(from: Point, to: Point, dt: number, tau: number): Point {
  if (!(tau > 0)) return { ...to };
  if (!(dt > 0)) return { ...from };
  const k = 1 - Math.exp(-dt / tau);
  const step = (a: number, b: number) => (Number.isFinite(a) ? a + (b - a) * k : b);
  const next = { x: step(from.x, to.x), y: step(from.y, to.y) };
  return Math.hypot(to.x - next.x, to.y - next.y) < FOCUS_SNAP ? { ...to } : next;
}

/** Wheel deltas in steps (scrolling down zooms out) and the carry left over. */
export function wheelSteps(
  carry: number,
  deltaY: number,
  deltaMode: number,
): { steps: number; carry: number } {
  const delta =
    deltaMode === 1 ? deltaY * WHEEL_LINE_PX : deltaMode === 2 ? deltaY * WHEEL_PAGE_PX : deltaY;
  if (!Number.isFinite(delta)) return { steps: 0, carry };
  const total = carry + delta;
  const k = Math.trunc(total / WHEEL_STEP_PX);
  return { steps: k === 0 ? 0 : -k, carry: total - WHEEL_STEP_PX * k };
}

export function limitHit(previous: number, next: number, direction: number): ZoomLimit {
  if (previous !== next) return null;
  if (direction > 0 && next >= MAX_SCALE) return 'max';
  if (direction < 0 && next <= MIN_SCALE) return 'min';
  return null;
}

export function scaleLabel(scale: number): string {
  return String(Math.round(limitScale(scale) * 10) / 10);
}

export function scaleRect(rect: Rect, from: Point, to: Point): Rect {
  const fx = from.x === 0 ? 0 : to.x / from.x;
  const fy = from.y === 0 ? 0 : to.y / from.y;
  return { x: rect.x * fx, y: rect.y * fy, width: rect.width * fx, height: rect.height * fy };
}

/** The frame clock's step: 16 ms for the first frame, else the real interval up to 64 ms. */
export function frameStep(last: number | null, now: number): number {
  return last === null ? FIRST_FRAME_MS : Math.min(MAX_FRAME_MS, Math.max(0, now - last));
}

export type ZoomPhase = 'off' | 'pan' | 'draw';

export type ZoomKeyAction =
  'pass' | 'exit' | 'resumePan' | 'copy' | 'zoomIn' | 'zoomOut' | 'lock' | 'lockAndPass' | 'block';

export interface ZoomKeyEvent {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

export interface ZoomKeyContext {
  phase: ZoomPhase | string;
  localEscape: boolean;
  toolKey: 'current' | 'other' | null;
}

export function classifyZoomKey(e: ZoomKeyEvent, c: ZoomKeyContext): ZoomKeyAction {
  if (c.phase === 'off') return 'pass';
  const plain = !e.ctrlKey && !e.metaKey && !e.altKey;
  if (e.key === 'Escape') {
    if (c.phase === 'pan') return 'exit';
    return c.localEscape ? 'pass' : 'resumePan';
  }
  if (c.phase === 'pan') {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'c' || e.key === 'C')) return 'copy';
    if (e.key === 'ArrowUp' || e.key === '+' || e.key === '=') return 'zoomIn';
    if (e.key === 'ArrowDown' || e.key === '-' || e.key === '_') return 'zoomOut';
    if (e.key === ' ') return 'pass';
    if (plain && c.toolKey === 'current') return 'lock';
    if (plain && c.toolKey === 'other') return 'lockAndPass';
    return 'block';
  }
  if (plain && ['w', 'W', 'x', 'X'].includes(e.key)) return 'block';
  if (plain && e.code === 'Backquote' && e.key.length === 1) return 'block';
  return 'pass';
}
