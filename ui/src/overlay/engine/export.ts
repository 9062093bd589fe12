// The committed layer as pixels leaving the page: a cropped layer for baking into a capture,
// and a full-size PNG for copying the whiteboard or the zoomed view.
import { drawBitmap } from './render';
import type { Bitmap, BitmapFactory, CanvasLike, Ctx2D } from './seams';

interface LayerPlacement {
  width: number;
  height: number;
  offsetX: number;
  offsetY: number;
  /** Size of the canvas bitmap the crop was cut from, so the core can scale it onto its frame. */
  canvasWidth: number;
  canvasHeight: number;
}

export type CaptureInkLayer = LayerPlacement & ({ pngBase64: string } | { rgbaBase64: string });

export interface ExportSource {
  canvas: CanvasLike | null;
  bitmaps: BitmapFactory;
  /** Paints the laser trails as they look now, in page px, on a context in bitmap px. */
  paintOverlay?: (ctx: Ctx2D) => void;
}

const MARGIN = 2;
const RAW_MAX_SHARE = 0.35;
const CHUNK = 32768;

export function base64OfBytes(bytes: ArrayLike<number>): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    const end = Math.min(bytes.length, i + CHUNK);
    const slice = Array.prototype.slice.call(bytes, i, end) as number[];
    parts.push(String.fromCharCode(...slice));
  }
  return btoa(parts.join(''));
}

/** The smallest box holding every pixel with alpha above 0, or null. */
export function alphaBounds(
  data: ArrayLike<number>,
  width: number,
  height: number,
): { x0: number; y0: number; x1: number; y1: number } | null {
  let x0 = width;
  let y0 = height;
  let x1 = -1;
  let y1 = -1;
  for (let y = 0; y < height; y++) {
    const row = y * width * 4;
    let first = -1;
    for (let x = 0; x < width; x++) {
      if ((data[row + x * 4 + 3] as number) > 0) {
        first = x;
        break;
      }
    }
    if (first < 0) continue;
    let last = first;
    for (let x = width - 1; x > first; x--) {
      if ((data[row + x * 4 + 3] as number) > 0) {
        last = x;
        break;
      }
    }
    if (first < x0) x0 = first;
    if (last > x1) x1 = last;
    if (y < y0) y0 = y;
    y1 = y;
  }
  return x1 < 0 ? null : { x0, y0, x1, y1 };
}

function composeLayer(src: ExportSource, background: string | undefined, readBack: boolean) {
  const canvas = src.canvas;
  if (!canvas || canvas.width < 1 || canvas.height < 1) return null;
  const bm = src.bitmaps.create(canvas.width, canvas.height, { willReadFrequently: readBack });
  if (!bm) return null;
  const ctx = bm.ctx;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, bm.width, bm.height);
  }
  drawBitmap(ctx, canvas, 0, 0);
  src.paintOverlay?.(ctx);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  return bm;
}

export function exportCaptureInkLayer(
  src: ExportSource,
  background?: string,
): CaptureInkLayer | null {
  const bm = composeLayer(src, background, true);
  if (!bm) return null;
  try {
    return cutInk(src, bm, background);
  } finally {
    // A whole screen of pixels, needed only until the cut is encoded.
    bm.release();
  }
}

function cutInk(src: ExportSource, bm: Bitmap, background?: string): CaptureInkLayer | null {
  const W = bm.width;
  const H = bm.height;
  const full = bm.ctx.getImageData(0, 0, W, H).data;
  const box = alphaBounds(full, W, H);
  if (!box) return null;
  const offsetX = Math.max(0, box.x0 - MARGIN);
  const offsetY = Math.max(0, box.y0 - MARGIN);
  const width = Math.min(W, box.x1 + 1 + MARGIN) - offsetX;
  const height = Math.min(H, box.y1 + 1 + MARGIN) - offsetY;
  const placement = { width, height, offsetX, offsetY, canvasWidth: W, canvasHeight: H };
  if (background || width * height > RAW_MAX_SHARE * W * H) {
    const crop = src.bitmaps.create(width, height);
    if (!crop) return null;
    try {
      drawBitmap(crop.ctx, bm.source, offsetX, offsetY, width, height, 0, 0, width, height);
      const url = crop.toDataURL();
      const at = url.indexOf('base64,');
      if (at < 0) return null;
      return { pngBase64: url.slice(at + 7), ...placement };
    } finally {
      crop.release();
    }
  }
  const rgba = bm.ctx.getImageData(offsetX, offsetY, width, height).data;
  return { rgbaBase64: base64OfBytes(rgba), ...placement };
}

export interface UnderlayImage {
  width: number;
  height: number;
}

export function exportAsDataURL(
  src: ExportSource,
  background?: string,
  underlay?: UnderlayImage | null,
): string | null {
  const canvas = src.canvas;
  if (!canvas) return null;
  const bm = src.bitmaps.create(Math.max(1, canvas.width), Math.max(1, canvas.height));
  if (!bm) return canvas.toDataURL?.('image/png') ?? null;
  const ctx = bm.ctx;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (underlay && underlay.width > 0 && underlay.height > 0) {
    drawBitmap(ctx, underlay, 0, 0, underlay.width, underlay.height, 0, 0, bm.width, bm.height);
  } else if (background) {
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, bm.width, bm.height);
  }
  drawBitmap(ctx, canvas, 0, 0);
  src.paintOverlay?.(ctx);
  try {
    return bm.toDataURL();
  } finally {
    bm.release();
  }
}
