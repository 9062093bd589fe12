// Every kind of the overlay's drawn cursor, in two colours and two scales, for the
// integration test to look at in WebKitGTK. Loaded into a page by the test itself.
import { createApp, h } from 'vue';
import OverlayCursor from '../../src/overlay/OverlayCursor.vue';
import type { CursorKind } from '../../src/shared/generalSettings';

export const KINDS: readonly CursorKind[] = ['pen', 'highlighter', 'eraser', 'crosshair', 'dot'];
export const CELL = 120;
export const ROWS = [
  { color: '#FF3B30', scale: 100 },
  { color: '#FF3B30', scale: 200 },
  { color: '#FFFFFF', scale: 150 },
];

/** Lays the cursors out on a grey page, one cell each, row by row. */
export function render(): void {
  document.getElementById('app')?.remove();
  document.body.style.background = '#808080';
  const host = document.createElement('div');
  document.body.append(host);
  createApp({
    render: () =>
      ROWS.flatMap((row, r) =>
        KINDS.map((kind, k) =>
          h(OverlayCursor, {
            kind,
            color: row.color,
            scale: row.scale,
            eraserSize: 26,
            style: { transform: `translate(${k * CELL + 20}px, ${r * CELL + 20}px)` },
          }),
        ),
      ),
  }).mount(host);
}
