// The frozen frame of a capture as the core paints it natively beneath the page: while it
// shows, the selection draws no frame of its own and reads none.

import { ref } from 'vue';

export const NATIVE_FRAME_EVENT = 'capture-frame-shown';

/** The capture generation whose frozen frame shows beneath the page, or null. */
export const nativeFrameGeneration = ref<number | null>(null);

/** That frame's size in physical pixels, which is the overlay's; null when not told. */
export const nativeFrameSize = ref<{ width: number; height: number } | null>(null);

const isSize = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value > 0;

/** The core's notice: {generation, width, height}. */
export function onNativeFrameShown(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const { generation, width, height } = payload as Record<string, unknown>;
  if (typeof generation !== 'number' || !Number.isFinite(generation)) return;
  nativeFrameSize.value = isSize(width) && isSize(height) ? { width, height } : null;
  nativeFrameGeneration.value = generation;
}

/** The viewport of generation `generation` covers its native frame pixel for pixel. */
export function viewportFitsNativeFrame(generation: number): boolean {
  const size = nativeFrameSize.value;
  if (!size || nativeFrameGeneration.value !== generation) return false;
  const ratio = window.devicePixelRatio || 1;
  return (
    Math.round(window.innerWidth * ratio) === size.width &&
    Math.round(window.innerHeight * ratio) === size.height
  );
}

export function clearNativeFrame(): void {
  nativeFrameGeneration.value = null;
  nativeFrameSize.value = null;
}
