// A frame the overlay page rendered itself (the zoom's view), shown by the selection UI in
// place of the core's preview. Shared by the overlay page's chunks.

import { shallowRef } from 'vue';

export interface LocalFrame {
  readonly width: number;
  readonly height: number;
}

export type LocalFrameSource = CanvasImageSource & LocalFrame;

export const captureLocalFrame = shallowRef<LocalFrameSource | null>(null);

/** Stores the frame when it has pixels, else nothing. */
export function setCaptureLocalFrame(frame: LocalFrameSource | null | undefined): void {
  captureLocalFrame.value = frame && frame.width > 0 && frame.height > 0 ? frame : null;
}

export function clearCaptureLocalFrame(): void {
  captureLocalFrame.value = null;
}
