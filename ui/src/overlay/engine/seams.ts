// Everything the engine needs from its surroundings, injected so that it runs without a
// browser: a clock and timers, bitmaps, a text measurer, the viewport and the desktop sampler.
import { releaseCanvas } from '../../shared/release';

/** The part of a 2D canvas context the engine draws with; a browser context fits, so does a headless one. */
export interface Ctx2D {
  globalAlpha: number;
  globalCompositeOperation: string;
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  lineCap: string;
  lineJoin: string;
  miterLimit: number;
  font: string;
  textBaseline: string;
  textAlign: string;
  shadowColor: string;
  shadowBlur: number;
  shadowOffsetX: number;
  shadowOffsetY: number;
  imageSmoothingEnabled: boolean;
  save(): void;
  restore(): void;
  beginPath(): void;
  closePath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  quadraticCurveTo(cpx: number, cpy: number, x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  arc(x: number, y: number, r: number, start: number, end: number, ccw?: boolean): void;
  ellipse(
    x: number,
    y: number,
    rx: number,
    ry: number,
    rotation: number,
    start: number,
    end: number,
    ccw?: boolean,
  ): void;
  rect(x: number, y: number, w: number, h: number): void;
  fill(): void;
  stroke(): void;
  clip(): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  clearRect(x: number, y: number, w: number, h: number): void;
  setLineDash(segments: number[]): void;
  translate(x: number, y: number): void;
  rotate(angle: number): void;
  scale(x: number, y: number): void;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  drawImage(image: never, ...args: number[]): void;
  measureText(text: string): TextMetricsLike;
  fillText(text: string, x: number, y: number): void;
  strokeText(text: string, x: number, y: number): void;
  getImageData(x: number, y: number, w: number, h: number): { data: ArrayLike<number> };
}

export interface TextMetricsLike {
  width: number;
  fontBoundingBoxAscent?: number;
  fontBoundingBoxDescent?: number;
}

/** An offscreen bitmap with its context; `source` is what `drawImage` takes. */
export interface Bitmap {
  readonly source: unknown;
  readonly ctx: Ctx2D;
  readonly width: number;
  readonly height: number;
  toDataURL(): string;
  /** Gives its pixels back now; the bitmap is empty afterwards. */
  release(): void;
}

export interface BitmapOptions {
  willReadFrequently?: boolean;
}

export interface BitmapFactory {
  create(width: number, height: number, options?: BitmapOptions): Bitmap | null;
}

/** A canvas element of the page, as far as the engine uses it. */
export interface CanvasLike {
  width: number;
  height: number;
  style?: { width?: string };
  getContext(id: '2d', options?: Record<string, unknown>): unknown;
  toDataURL?(type?: string): string;
}

export interface Clock {
  now(): number;
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export interface Viewport {
  width: number;
  height: number;
  dpr: number;
}

export interface TextMeasurement {
  width: number;
  ascent: number;
  descent: number;
}

/** Measures a text in a CSS font; null when no context can measure. */
export type TextMeasurer = (font: string, text: string) => TextMeasurement | null;

export interface SampleRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type SamplePurpose = 'commit' | 'preview';

/** Reads the desktop under a page rectangle; the page answers nothing where it cannot. */
export type DesktopSampler = (rect: SampleRect, purpose: SamplePurpose) => Promise<unknown>;

export interface EngineSeams {
  clock: Clock;
  timers: Timers;
  bitmaps: BitmapFactory;
  viewport: () => Viewport;
  /** Overrides measuring through the live canvas's context. */
  measureText?: TextMeasurer;
}

/** A context exposes the sizes of its canvas only through the canvas itself. */
export function asCtx(value: unknown): Ctx2D | null {
  return value && typeof value === 'object' ? (value as Ctx2D) : null;
}

function browserBitmapFactory(): BitmapFactory {
  return {
    create(width, height, options) {
      if (typeof document === 'undefined') return null;
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.ceil(width));
      canvas.height = Math.max(1, Math.ceil(height));
      const ctx = asCtx(
        canvas.getContext('2d', { willReadFrequently: options?.willReadFrequently === true }),
      );
      if (!ctx) return null;
      return canvasBitmap(canvas, ctx);
    },
  };
}

/** A bitmap over any canvas that has a size and a PNG export. */
export function canvasBitmap(
  canvas: { width: number; height: number; toDataURL(type: string): string },
  ctx: Ctx2D,
): Bitmap {
  return {
    source: canvas,
    ctx,
    get width() {
      return canvas.width;
    },
    get height() {
      return canvas.height;
    },
    toDataURL: () => canvas.toDataURL('image/png'),
    release: () => releaseCanvas(canvas),
  };
}

/** The seams of a real page. */
export function browserSeams(): EngineSeams {
  return {
    clock: { now: () => performance.now() },
    timers: {
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
      requestFrame: (fn) => window.requestAnimationFrame(() => fn()),
      cancelFrame: (h) => window.cancelAnimationFrame(h as number),
    },
    bitmaps: browserBitmapFactory(),
    viewport: () => ({
      width: window.innerWidth,
      height: window.innerHeight,
      dpr: window.devicePixelRatio,
    }),
  };
}

/** Measures with a context's font metrics; falls back to 0.9 / 0.3 of the size when unknown. */
export function measureWithContext(ctx: Ctx2D, font: string, text: string): TextMeasurement {
  ctx.save();
  ctx.font = font;
  const m = ctx.measureText(text);
  ctx.restore();
  const size = fontPx(font);
  let ascent = m.fontBoundingBoxAscent;
  let descent = m.fontBoundingBoxDescent;
  if (
    typeof ascent !== 'number' ||
    typeof descent !== 'number' ||
    !Number.isFinite(ascent) ||
    !Number.isFinite(descent) ||
    (ascent === 0 && descent === 0)
  ) {
    ascent = size * 0.9;
    descent = size * 0.3;
  }
  return { width: m.width, ascent, descent };
}

function fontPx(font: string): number {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 24;
}
