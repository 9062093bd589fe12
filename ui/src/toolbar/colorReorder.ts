// Reordering the colour swatches by dragging one along its row: a press records the row, the
// drag starts after 4 px, and the preview order follows the swatch centre nearest the pointer.
import { moveColor } from '../shared/toolModel';

export const DRAG_START_DISTANCE = 4;

export interface ColorDragStart {
  pointerId: number;
  x: number;
  y: number;
  fromIndex: number;
  base: readonly string[];
  /** Horizontal centres of the swatches, in the row's order at the press. */
  centres: readonly number[];
  /** The press's offset from the pressed swatch's centre. */
  grabOffset: { x: number; y: number };
}

/** The index of the centre nearest to x; the first on a tie. */
export function nearestSlot(centres: readonly number[], x: number): number {
  let best = 0;
  let bestDistance = Infinity;
  centres.forEach((c, i) => {
    const d = Math.abs(c - x);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  });
  return best;
}

export type MoveResult = { started: boolean; preview: string[] | null };

/** One colour drag from press to release. */
export class ColorDrag {
  started = false;
  preview: string[] | null = null;

  constructor(readonly start: ColorDragStart) {}

  get color(): string {
    return this.start.base[this.start.fromIndex] as string;
  }

  /** A move of the drag's pointer; true once the drag has started. */
  move(x: number, y: number): boolean {
    if (!this.started) {
      if (Math.hypot(x - this.start.x, y - this.start.y) < DRAG_START_DISTANCE) return false;
      this.started = true;
    }
    const to = nearestSlot(this.start.centres, x);
    this.preview = moveColor(this.start.base, this.start.fromIndex, to);
    return true;
  }

  /** The order to report at release, or null when nothing changed or the drag never began. */
  finish(shown: readonly string[]): string[] | null {
    if (!this.started || !this.preview) return null;
    const same =
      this.preview.length === shown.length && this.preview.every((c, i) => c === shown[i]);
    return same ? null : this.preview;
  }
}
