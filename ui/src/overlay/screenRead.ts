// Pixels of the real screen for the page: the raw frame the core replies with, and the
// region sampler the mosaic uses.
import { commandForBytes } from '../shell/commands';
import type { SampleRect } from './engine/seams';

export const SAMPLE_MAX_SIDE = 512;

export interface DecodedFrame {
  width: number;
  height: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/** Width and height (u32, little-endian), then RGBA rows; null for anything else. */
export function decodeFrameReply(reply: unknown): DecodedFrame | null {
  let bytes: Uint8Array<ArrayBuffer>;
  if (reply instanceof ArrayBuffer) bytes = new Uint8Array(reply);
  else if (ArrayBuffer.isView(reply) && reply.buffer instanceof ArrayBuffer)
    bytes = new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
  else if (Array.isArray(reply) && reply.every((v) => typeof v === 'number'))
    bytes = Uint8Array.from(reply as number[]);
  else return null;
  if (bytes.byteLength < 8) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, 8);
  const width = view.getUint32(0, true);
  const height = view.getUint32(4, true);
  if (width === 0 || height === 0 || bytes.byteLength !== 8 + width * height * 4) return null;
  return {
    width,
    height,
    pixels: new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 8, width * height * 4),
  };
}

export function frameSizeHeaders(width: number, height: number): Record<string, string> {
  const text = (v: number) => String(Math.max(0, Math.trunc(v)) || 0);
  return { 'x-frame-width': text(width), 'x-frame-height': text(height) };
}

/** What sampleRegion needs of the browser; the real one by default. */
export interface SampleEnv {
  read(request: {
    x: number;
    y: number;
    width: number;
    height: number;
    viewportWidth: number;
    viewportHeight: number;
    allowHide: boolean;
  }): Promise<unknown>;
  viewport(): { width: number; height: number };
  canvas(width: number, height: number): HTMLCanvasElement;
}

const browserSampleEnv: SampleEnv = {
  read: (request) => commandForBytes('sample_region', { request }),
  viewport: () => ({ width: window.innerWidth, height: window.innerHeight }),
  canvas(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  },
};

/** Puts a frame's pixels on a canvas of its size; null without a 2D context. */
export function frameCanvas(
  frame: DecodedFrame,
  make: (w: number, h: number) => HTMLCanvasElement,
): HTMLCanvasElement | null {
  const canvas = make(frame.width, frame.height);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.putImageData(new ImageData(frame.pixels, frame.width, frame.height), 0, 0);
  return canvas;
}

/** The screen under a page rectangle, at most 512 px on its longer side, or null. */
export async function sampleRegion(
  rect: SampleRect,
  options: { requireExclusion: boolean },
  env: SampleEnv = browserSampleEnv,
): Promise<HTMLCanvasElement | null> {
  let frame: DecodedFrame | null;
  try {
    const viewport = env.viewport();
    frame = decodeFrameReply(
      await env.read({
        x: rect.x,
        y: rect.y,
        width: rect.width,
        height: rect.height,
        viewportWidth: viewport.width,
        viewportHeight: viewport.height,
        allowHide: !options.requireExclusion,
      }),
    );
  } catch {
    return null;
  }
  if (!frame) return null;
  const full = frameCanvas(frame, env.canvas);
  if (!full) return null;
  const longer = Math.max(frame.width, frame.height);
  if (longer <= SAMPLE_MAX_SIDE) return full;
  const f = SAMPLE_MAX_SIDE / longer;
  const small = env.canvas(
    Math.max(1, Math.round(frame.width * f)),
    Math.max(1, Math.round(frame.height * f)),
  );
  const ctx = small.getContext('2d');
  if (!ctx) return full;
  ctx.imageSmoothingEnabled = true;
  ctx.drawImage(full, 0, 0, small.width, small.height);
  return small;
}
