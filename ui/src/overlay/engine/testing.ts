// Headless seams for tests and benchmarks: real bitmaps from @napi-rs/canvas, a hand-driven
// clock, and timers that fire only when the clock is advanced.
import { createCanvas, type Canvas } from '@napi-rs/canvas';
import {
  canvasBitmap,
  type BitmapFactory,
  type CanvasLike,
  type Ctx2D,
  type EngineSeams,
} from './seams';

export function napiBitmaps(): BitmapFactory {
  return {
    create(width, height) {
      const canvas = createCanvas(Math.max(1, Math.ceil(width)), Math.max(1, Math.ceil(height)));
      return canvasBitmap(canvas, canvas.getContext('2d') as unknown as Ctx2D);
    },
  };
}

/** A page canvas stand-in: a napi canvas with a CSS width. */
export function napiCanvas(
  width: number,
  height: number,
  cssWidth = width,
): CanvasLike & { raw: Canvas } {
  const raw = createCanvas(width, height);
  return Object.assign(raw, { raw, style: { width: `${cssWidth}px` } }) as unknown as CanvasLike & {
    raw: Canvas;
  };
}

export interface FakeTime {
  now: number;
  advance(ms: number): void;
  flushFrames(): void;
}

export function testSeams(
  viewport = { width: 800, height: 600, dpr: 1 },
): EngineSeams & { time: FakeTime } {
  let id = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const frames = new Map<number, () => void>();
  const time: FakeTime = {
    now: 0,
    advance(ms) {
      const end = time.now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        time.now = due[1].at;
        due[1].fn();
      }
      time.now = end;
    },
    flushFrames() {
      const list = [...frames.values()];
      frames.clear();
      list.forEach((f) => f());
    },
  };
  return {
    time,
    clock: { now: () => time.now },
    timers: {
      setTimeout: (fn, ms) => {
        timers.set(++id, { at: time.now + ms, fn });
        return id;
      },
      clearTimeout: (h) => void timers.delete(h as number),
      requestFrame: (fn) => {
        frames.set(++id, fn);
        return id;
      },
      cancelFrame: (h) => void frames.delete(h as number),
    },
    bitmaps: napiBitmaps(),
    viewport: () => viewport,
  };
}

/** Alpha of one pixel of a napi canvas. */
export function alphaAt(canvas: Canvas, x: number, y: number): number {
  return canvas.getContext('2d').getImageData(x, y, 1, 1).data[3] as number;
}
