import { describe, expect, it } from 'vitest';
import { shallowRef } from 'vue';
import type { Canvas } from '@napi-rs/canvas';
import type { DrawingAction, HistoryEntry } from './model';
import { useDrawing } from './store';
import { napiCanvas, testSeams } from './testing';

function setup() {
  const seams = testSeams({ width: 400, height: 300, dpr: 1 });
  const committed = napiCanvas(400, 300, 400);
  const live = napiCanvas(400, 300, 400);
  const store = useDrawing(shallowRef(committed), shallowRef(live), { seams });
  return { store, seams, committed };
}

/** A quick straight pen stroke, 40 px to 340 px along y = 150. */
function penStroke(
  store: ReturnType<typeof setup>['store'],
  seams: ReturnType<typeof setup>['seams'],
) {
  store.currentTool.value = 'pen';
  store.setLineWidth(9.2);
  store.startDraw({ x: 40, y: 150, pointerType: 'mouse' });
  for (let x = 44; x <= 340; x += 4) {
    seams.time.advance(1);
    store.draw({ x, y: 150 });
  }
  store.endDraw();
}

/** Inked pixels (alpha of at least half) in one column. */
function inkedIn(canvas: Canvas, x: number): number {
  const data = canvas.getContext('2d').getImageData(x, 0, 1, canvas.height).data;
  let inked = 0;
  for (let i = 3; i < data.length; i += 4) if ((data[i] as number) >= 128) inked++;
  return inked;
}

describe('state each store keeps to itself', () => {
  it('paints with its own ink-taper setting, whatever another store on the page uses', () => {
    const tapered = setup();
    const flat = setup();
    flat.store.setInkTaper(false);
    penStroke(tapered.store, tapered.seams);
    penStroke(flat.store, flat.seams);
    const nearEnd = 336;
    expect(inkedIn(tapered.committed.raw, nearEnd)).toBeLessThan(
      inkedIn(flat.committed.raw, nearEnd),
    );
    // Turning taper off repaints the committed stroke flat; back on, tapered again.
    const before = inkedIn(tapered.committed.raw, nearEnd);
    tapered.store.setInkTaper(false);
    expect(inkedIn(tapered.committed.raw, nearEnd)).toBe(inkedIn(flat.committed.raw, nearEnd));
    tapered.store.setInkTaper(true);
    expect(inkedIn(tapered.committed.raw, nearEnd)).toBe(before);
  });

  it('counts stamps per store', () => {
    const a = setup().store;
    const b = setup().store;
    expect([a.takeNextStampLabel(), a.takeNextStampLabel()]).toEqual(['1', '2']);
    expect(b.peekStampLabel()).toBe('1');
    b.toggleStampKind();
    expect([a.currentStampKind(), b.currentStampKind()]).toEqual(['number', 'letter']);
    expect(b.takeNextStampLabel()).toBe('A');
    expect(a.resetStampCounter()).toBe('1');
  });
});

describe('the tool API', () => {
  it('moves history between the stacks and keeps the flags in step', () => {
    const { store } = setup();
    const entry: HistoryEntry = { type: 'add', action: {} as DrawingAction };
    store.tools.recordChange(entry);
    expect([store.canUndo.value, store.canRedo.value]).toEqual([true, false]);
    store.tools.putRedo(store.tools.takeUndo()!);
    expect([store.canUndo.value, store.canRedo.value]).toEqual([false, true]);
    expect(store.tools.redoEntries()).toEqual([entry]);
    // A new change drops what could be redone.
    store.tools.recordChange({ type: 'add', action: {} as DrawingAction });
    expect(store.tools.redoEntries()).toEqual([]);
    expect(store.tools.takeRedo()).toBeUndefined();
  });

  it('commits a record as one undo step and paints it', () => {
    const { store, committed } = setup();
    const rec: DrawingAction = {
      tool: 'rect',
      color: '#000000',
      lineWidth: 4,
      opacity: 1,
      points: [
        { x: 100, y: 100 },
        { x: 200, y: 200 },
      ],
      bbox: { x1: 80, y1: 80, x2: 220, y2: 220 },
    };
    store.tools.commitRecord(rec);
    expect(store.tools.records()).toEqual([rec]);
    expect(store.tools.undoEntries()).toEqual([{ type: 'add', action: rec }]);
    expect(inkedIn(committed.raw, 100)).toBeGreaterThan(90);
  });
});
