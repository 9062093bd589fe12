import { describe, expect, it } from 'vitest';
import { createCanvas } from '@napi-rs/canvas';
import type { SamplePurpose, SampleRect } from '../seams';
import type { ShapeAction } from '../model';
import { mosaicGrid } from './mosaic';
import { settle, toolStore } from './toolTesting';

/** A desktop of two halves, blue left and yellow right; every read is logged. */
function desktop(answers = true) {
  const calls: { rect: SampleRect; purpose: SamplePurpose }[] = [];
  const image = createCanvas(40, 40);
  const ctx = image.getContext('2d');
  ctx.fillStyle = '#0000FF';
  ctx.fillRect(0, 0, 20, 40);
  ctx.fillStyle = '#FFFF00';
  ctx.fillRect(20, 0, 20, 40);
  const sampler = async (rect: SampleRect, purpose: SamplePurpose) => {
    calls.push({ rect, purpose });
    return answers ? image : null;
  };
  return { calls, sampler };
}

function mosaicStore(answers = true) {
  const d = desktop(answers);
  const t = toolStore({ sampler: d.sampler });
  t.store.setShapeFillMode('mosaic');
  return { ...d, t };
}

const rgb = (t: ReturnType<typeof toolStore>, x: number, y: number) =>
  [...t.committed.raw.getContext('2d').getImageData(x, y, 1, 1).data].slice(0, 3);

describe('mosaic fill', () => {
  it('samples the desktop under a new shape and shows it in hard blocks', async () => {
    const { t, calls } = mosaicStore();
    const r = t.rect(100, 100, 200, 180) as ShapeAction;
    await settle();
    // A preview while the shape was drawn, then the sample it keeps.
    expect(calls.map((c) => c.purpose)).toEqual(['preview', 'commit']);
    expect(calls[1]!.rect).toEqual({ x: 100, y: 100, width: 100, height: 80 });
    expect(r.mosaic?.source).toBeDefined();
    expect(rgb(t, 110, 140)).toEqual([0, 0, 255]);
    expect(rgb(t, 190, 140)).toEqual([255, 255, 0]);
    expect(r.borderless).toBe(true);
  });

  it('falls back to a solid fill in the current colour when the desktop cannot be read', async () => {
    const { t } = mosaicStore(false);
    t.store.currentColor.value = '#00FF00';
    const r = t.rect(100, 100, 200, 180) as ShapeAction;
    await settle();
    expect([r.fillMode, r.mosaic, r.fill]).toEqual([undefined, undefined, 1]);
    expect(rgb(t, 150, 140)).toEqual([0, 255, 0]);
  });

  it('samples again where a drag left the shape, not after a drag that did not move it', async () => {
    const { t, calls } = mosaicStore();
    const r = t.rect(100, 100, 200, 180);
    await settle();
    const before = calls.length;
    t.store.beginDrag(r);
    t.store.endDrag();
    await settle();
    expect(calls).toHaveLength(before);
    t.store.beginDrag(r);
    t.store.updateDragOffset(30, -20);
    t.store.endDrag();
    await settle();
    expect(calls.at(-1)!.rect).toEqual({ x: 130, y: 80, width: 100, height: 80 });
    t.store.undo();
    await settle();
    expect(calls.at(-1)!.rect).toEqual({ x: 100, y: 100, width: 100, height: 80 });
  });

  it('samples once, 400 ms after the last of ten quick nudges', async () => {
    const { t, calls } = mosaicStore();
    const r = t.rect(100, 100, 200, 180);
    await settle();
    const before = calls.length;
    t.store.setSelection([r]);
    for (let i = 0; i < 10; i++) {
      t.store.nudgeSelected(1, 0);
      t.seams.time.advance(100);
    }
    await settle();
    expect(calls).toHaveLength(before);
    t.seams.time.advance(300);
    await settle();
    expect(calls).toHaveLength(before + 1);
    expect(calls.at(-1)!.rect.x).toBe(110);
  });

  it('previews a shape of 6 px and more while it is drawn, at most every 45 ms at first', async () => {
    const { t, calls } = mosaicStore();
    t.store.currentTool.value = 'rect';
    t.store.startDraw({ x: 100, y: 100 });
    t.store.draw({ x: 105, y: 150 });
    await settle();
    expect(calls).toHaveLength(0);
    for (const [dt, x] of [
      [0, 110],
      [20, 120],
      [30, 130],
      [44, 140],
      [45, 150],
    ] as const) {
      t.seams.time.advance(dt);
      t.store.draw({ x, y: 150 });
      await settle();
    }
    expect(calls.map((c) => [c.rect.width, c.purpose])).toEqual([
      [10, 'preview'],
      [30, 'preview'],
      [50, 'preview'],
    ]);
    t.store.endDraw();
    await settle();
    expect(calls.at(-1)!.purpose).toBe('commit');
  });

  it('no longer shows a preview once the shape has grown past twice its size', async () => {
    const { t } = mosaicStore();
    t.store.currentTool.value = 'rect';
    t.store.startDraw({ x: 50, y: 50 });
    t.store.draw({ x: 150, y: 150 });
    await settle();
    t.seams.time.flushFrames();
    expect(t.liveAlpha(70, 100)).toBe(255);
    t.seams.time.advance(10);
    t.store.draw({ x: 300, y: 150 });
    t.seams.time.flushFrames();
    expect(t.liveAlpha(70, 100)).toBe(0);
    t.store.endDraw();
  });

  it('samples a 5 px wide shape only once committed', async () => {
    const { t, calls } = mosaicStore();
    t.stroke('rect', [
      [100, 100],
      [105, 200],
    ]);
    await settle();
    expect(calls.map((c) => c.purpose)).toEqual(['commit']);
  });

  it.each([
    ['selected shapes', true, 'mosaic'],
    ['selected shapes that cannot be sampled', false, 'unsupported'],
  ] as const)('turns mosaic on for %s', async (_name, answers, result) => {
    const d = desktop(answers);
    const t = toolStore({ sampler: d.sampler });
    const r = t.rect(100, 100, 200, 180) as ShapeAction;
    t.store.setSelection([r, t.penLine(10, 50, 10)]);
    expect(await t.store.toggleShapeMosaic()).toBe(result);
    expect([r.fillMode, t.store.shapeFillMode.value, t.store.shapeFill.value]).toEqual([
      answers ? 'mosaic' : undefined,
      'mosaic',
      1,
    ]);
    if (!answers) return;
    t.store.undo();
    expect([r.fillMode, r.fill, r.mosaic]).toEqual([undefined, undefined, undefined]);
  });

  it('without shapes in the selection changes nothing; without a selection only new shapes', async () => {
    const { t } = mosaicStore();
    t.store.setShapeFillMode('color');
    t.store.setShapeFill(0);
    t.store.setSelection([t.penLine(10, 50, 10)]);
    expect(await t.store.toggleShapeMosaic()).toBe('none');
    expect(t.store.shapeFillMode.value).toBe('color');
    t.store.setSelection([]);
    expect(await t.store.toggleShapeMosaic()).toBe('mosaic');
    expect([
      t.store.shapeFillMode.value,
      t.store.shapeFill.value,
      t.store.shapeBorderless.value,
    ]).toEqual(['mosaic', 1, true]);
  });

  it('asks the desktop one read at a time, in order', async () => {
    let open = 0;
    let most = 0;
    const order: number[] = [];
    const t = toolStore({
      sampler: async (rect) => {
        open++;
        most = Math.max(most, open);
        await settle();
        order.push(rect.x);
        open--;
        return null;
      },
    });
    t.store.setShapeFillMode('mosaic');
    t.rect(10, 10, 50, 50);
    t.rect(20, 10, 50, 50);
    t.rect(30, 10, 50, 50);
    for (let i = 0; i < 20; i++) await settle();
    // The first shape's preview, then each commit sample, never two at once.
    expect([order, most]).toEqual([[10, 10, 20, 30], 1]);
  });

  it.each([
    [100, 80, 17, 13],
    [300, 300, 17, 17],
    [60, 200, 10, 33],
  ])('a %s x %s shape has %s x %s blocks', (w, h, cols, rows) => {
    expect(mosaicGrid(w, h)).toEqual({ cols, rows });
  });
});
