// The frozen frame of a capture as the core paints it natively beneath the page: while it
// shows, the selection draws no frame of its own and reads none.

import { ref } from 'vue';

export const NATIVE_FRAME_EVENT = 'capture-frame-shown';

/** The capture generation whose frozen frame shows beneath the page, or null. */
export const nativeFrameGeneration = ref<number | null>(null);

export function onNativeFrameShown(payload: unknown): void {
  if (typeof payload === 'number' && Number.isFinite(payload)) {
    nativeFrameGeneration.value = payload;
  }
}

export function clearNativeFrame(): void {
  nativeFrameGeneration.value = null;
}
