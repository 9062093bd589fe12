import { describe, expect, it } from 'vitest';
import { shallowRef } from 'vue';
import type { Canvas } from '@napi-rs/canvas';
import { base64OfBytes } from './export';
import type { DrawingAction, InkPoint } from './model';
import { buildStrokeOutline, traceInkPath } from './outline';
import { useDrawing } from './store';
import type { Bitmap } from './seams';
import { alphaAt, napiCanvas, testSeams } from './testing';

function setup(w = 400, h = 300, cssWidth = w) {
  const seams = testSeams({ width: cssWidth, height: (h * cssWidth) / w, dpr: w / cssWidth });
  // Every bitmap the store makes, to tell which it still holds.
  const made: Bitmap[] = [];
  const factory = seams.bitmaps;
  seams.bitmaps = {
    create(width, height, options) {
      const bitmap = factory.create(width, height, options);
      if (bitmap) made.push(bitmap);
      return bitmap;
    },
  };
  const committed = napiCanvas(w, h, cssWidth);
  const live = napiCanvas(w, h, cssWidth);
  const store = useDrawing(shallowRef(committed), shallowRef(live), { seams });
  return {
    store,
    seams,
    committed,
    live,
    made,
    actions: store.tools.records() as DrawingAction[],
  };
}

/** The bitmaps made while `run` ran that still hold pixels afterwards. */
function keptBy(made: Bitmap[], run: () => void): Bitmap[] {
  const before = made.length;
  run();
  return made.slice(before).filter((b) => b.width > 0 || b.height > 0);
}

function drag(
  store: ReturnType<typeof setup>['store'],
  pts: [number, number][],
  constrain = false,
) {
  const [x, y] = pts[0]!;
  store.startDraw({ x, y, pointerType: 'mouse' });
  for (const [px, py] of pts.slice(1)) store.draw({ x: px, y: py }, constrain);
  store.endDraw();
}

describe('drawing flow and shapes', () => {
  it('constrains an ellipse to a circle about the start and a rectangle to a square', () => {
    const { store, actions } = setup();
    store.currentTool.value = 'ellipse';
    drag(
      store,
      [
        [100, 100],
        [130, 140],
      ],
      true,
    );
    expect(actions[0]!.points).toEqual([
      { x: 50, y: 50, pressure: 0.5 },
      { x: 150, y: 150 },
    ]);
    store.currentTool.value = 'rect';
    drag(
      store,
      [
        [100, 100],
        [130, 140],
      ],
      true,
    );
    expect(actions[1]!.points.map(({ x, y }) => [x, y])).toEqual([
      [100, 100],
      [140, 140],
    ]);
    drag(
      store,
      [
        [100, 100],
        [70, 90],
      ],
      true,
    );
    expect(actions[2]!.points.map(({ x, y }) => [x, y])).toEqual([
      [100, 100],
      [70, 70],
    ]);
  });

  it('puts the head of a reversed arrow where the gesture began, snapping about the start', () => {
    const { store, actions } = setup();
    store.currentTool.value = 'arrow';
    store.setReverseArrowDirection(true);
    drag(
      store,
      [
        [10, 10],
        [200, 14],
      ],
      true,
    );
    const [tail, head] = actions[0]!.points;
    expect(head).toEqual({ x: 10, y: 10 });
    expect(tail!.y).toBeCloseTo(10);
    expect(tail!.x).toBeCloseTo(10 + Math.hypot(190, 4));
  });

  it('commits a click with the rectangle tool as a dot of half the width', () => {
    const { store, actions, committed } = setup();
    store.currentTool.value = 'rect';
    store.setLineWidths({ stroke: 9.2 });
    drag(store, [[50, 50]]);
    expect(actions).toHaveLength(1);
    expect(alphaAt(committed.raw, 53, 50)).toBe(255);
    expect(alphaAt(committed.raw, 56, 50)).toBe(0);
    expect(store.canUndo.value).toBe(true);
  });

  it('keeps pen samples at least 0.5 px apart and stamps pen times', () => {
    const { store } = setup();
    store.startDraw({ clientX: 0, clientY: 0, pressure: 0, pointerType: 'pen', timeStamp: 5 });
    for (let i = 1; i <= 100; i++)
      store.drawBatch([{ clientX: i * 0.1, clientY: 0, pressure: 0.7, timeStamp: 5 + i }]);
    expect(store.getActiveStrokePointCount()).toBe(21);
    expect(store.getActiveStrokeFirstPoint()).toEqual({ x: 0, y: 0, t: 5 });
    expect(store.getActiveStrokePointerType()).toBe('pen');
    store.endDraw();
  });

  it('empties the redo stack when any stroke starts', () => {
    const { store } = setup();
    store.tools.putRedo({ type: 'add', action: {} as DrawingAction });
    store.currentTool.value = 'laser';
    store.startDraw({ x: 1, y: 1 });
    expect(store.canRedo.value).toBe(false);
    store.endDraw();
    expect(store.tools.records()).toHaveLength(0);
  });

  it('straightens a held stroke, then follows the pointer as a line', () => {
    const { store, seams, actions } = setup();
    store.setAngleSnapStep(45);
    store.startDraw({ x: 10, y: 10, pressure: 0.2, pointerType: 'pen' });
    // Equal segments, half at 0.3 and half at 0.9: the line keeps their mean, 0.6.
    for (let i = 1; i <= 20; i++)
      store.draw({ x: 10 + i * 10, y: 10 + (i % 2), pressure: i <= 10 ? 0.3 : 0.9 });
    // Tiny circles under 10 px do not re-arm the timer; the held end does not count.
    seams.time.advance(200);
    store.draw({ x: 214, y: 13, pressure: 0.05 });
    expect(store.isStrokeLineLocked()).toBe(false);
    seams.time.advance(300);
    expect(store.isStrokeLineLocked()).toBe(true);
    store.draw({ x: 300, y: 100 }, true);
    store.endDraw();
    const line = actions[0]!;
    expect(line).toMatchObject({ tool: 'pen', lockedLine: true });
    expect(line.points[1]!.y).toBeCloseTo(10);
    expect(line.points[1]!.x).toBeCloseTo(10 + Math.hypot(290, 90));
    expect(line.points[0]!.pressure).toBeCloseTo(0.6, 9);
    expect(line.points[1]!.pressure).toBeCloseTo(0.6, 9);
  });
});

/** Inked pixels (alpha of at least half) per column x0..x1 over the given canvases together. */
function columnWidths(canvases: Canvas[], x0: number, x1: number): number[] {
  const h = canvases[0]!.height;
  const data = canvases.map((c) => c.getContext('2d').getImageData(x0, 0, x1 - x0, h).data);
  const widths: number[] = [];
  for (let x = 0; x < x1 - x0; x++) {
    let inked = 0;
    for (let y = 0; y < h; y++) {
      const i = (y * (x1 - x0) + x) * 4 + 3;
      if (data.some((d) => (d[i] as number) >= 128)) inked++;
    }
    widths.push(inked);
  }
  return widths;
}

describe('live pen', () => {
  it.each([9.2, 7.09])(
    'shows a %s px stroke as it would look finished: end taper, no step where stretches join',
    (width) => {
      const { store, seams, live, committed } = setup();
      store.currentTool.value = 'pen';
      store.setLineWidth(width);
      // A slow stroke: samples 0.5 px apart, a frame every 4 samples.
      const pts: InkPoint[] = [];
      store.startDraw({ x: 20, y: 150, pointerType: 'mouse' });
      pts.push({ x: 20, y: 150, pressure: 0.5 });
      let checks = 0;
      for (let i = 1; i <= 640; i++) {
        const p = { x: 20 + i * 0.5, y: 150 };
        store.draw(p);
        pts.push({ ...p, pressure: 0.5 });
        if (i % 4 === 0) seams.time.flushFrames();
        if (i % 160 !== 0) continue;
        const reference = napiCanvas(400, 300);
        const ctx = reference.raw.getContext('2d');
        ctx.fillStyle = '#000';
        ctx.beginPath();
        traceInkPath(ctx, buildStrokeOutline(pts, width, 'mouse', 'pen', false));
        ctx.fill();
        const end = Math.floor(p.x);
        const shown = columnWidths([committed.raw, live.raw], 22, end);
        const finished = columnWidths([reference.raw], 22, end);
        const worst = Math.max(...shown.map((w, k) => Math.abs(w - (finished[k] as number))));
        expect(worst, `after ${i} samples`).toBeLessThanOrEqual(1);
        // The end taper follows the pointer.
        expect(shown[shown.length - 2]).toBeLessThan(0.6 * Math.max(...shown));
        checks++;
      }
      expect(checks).toBe(4);
      store.endDraw();
    },
  );

  it('keeps one even tint where a highlighter crosses itself, live and committed', () => {
    const { store, live, committed, seams } = setup();
    store.currentTool.value = 'highlighter';
    store.startDraw({ x: 20, y: 150 });
    const pts: [number, number][] = [];
    for (let x = 20; x <= 380; x += 2) pts.push([x, 150]);
    for (let y = 150; y >= 20; y -= 2) pts.push([380, y]);
    for (let x = 380; x >= 200; x -= 2) pts.push([x, 20]);
    for (let y = 20; y <= 280; y += 2) pts.push([200, y]);
    const even = (where: string) => {
      const crossing = alphaAt(live.raw, 200, 150);
      expect(crossing, where).toBeGreaterThan(0);
      expect(Math.abs(crossing - alphaAt(live.raw, 100, 150)), where).toBeLessThanOrEqual(1);
    };
    // Frame by frame, so the two passes over the crossing are stretches baked apart.
    pts.forEach(([x, y], i) => {
      store.draw({ x, y });
      if (i % 8 === 0) seams.time.flushFrames();
      // The second pass still in the tail, then long baked.
      if (x === 200 && y === 170) even('crossing in the tail');
    });
    seams.time.flushFrames();
    expect(store.getLiveChunksBaked()).toBeGreaterThan(4);
    even('crossing baked');
    store.endDraw();
    expect(alphaAt(committed.raw, 200, 150)).toBe(alphaAt(committed.raw, 100, 150));
    expect(alphaAt(live.raw, 100, 150)).toBe(0);
  });

  it('gives back the bitmaps of translucent stretches with their stroke, and a drag picture with its drag', () => {
    const { store, seams, made } = setup();
    store.currentTool.value = 'highlighter';
    store.redrawAll();
    const stroke = keptBy(made, () => {
      store.startDraw({ x: 20, y: 150 });
      for (let x = 21; x <= 380; x += 2) {
        store.draw({ x, y: 150 });
        if (x % 8 === 1) seams.time.flushFrames();
      }
      seams.time.flushFrames();
    });
    expect(stroke).not.toEqual([]);
    store.endDraw();
    seams.time.flushFrames();
    expect(stroke.filter((b) => b.width > 0)).toEqual([]);
    const drawn = store.tools.records();
    const picture = keptBy(made, () => store.tools.display.beginMove(drawn, true));
    expect(picture).toHaveLength(1);
    store.tools.display.endMove();
    expect(picture[0]!.width).toBe(0);
  });

  it('paints opaque stretches once onto the committed display and leaves them out of an export', () => {
    const { store, seams, committed, live } = setup();
    store.currentTool.value = 'pen';
    store.startDraw({ x: 20, y: 150, pointerType: 'mouse' });
    for (let x = 21; x <= 380; x++) {
      store.draw({ x, y: 150 });
      if (x % 8 === 0) seams.time.flushFrames();
    }
    seams.time.flushFrames();
    expect(store.getLiveChunksBaked()).toBeGreaterThan(2);
    // The start of the stroke is on the committed display only, its end on the live one.
    expect(alphaAt(committed.raw, 60, 150)).toBe(255);
    expect(alphaAt(live.raw, 60, 150)).toBe(0);
    expect(alphaAt(live.raw, 378, 150)).toBeGreaterThan(0);
    expect(store.exportCaptureInkLayer()).toBeNull();
    // Repainting the display (a resize) keeps the stroke on it.
    store.redrawAll();
    expect(alphaAt(committed.raw, 60, 150)).toBe(255);
    store.endDraw();
    expect(store.exportCaptureInkLayer()).not.toBeNull();
  });
});

describe('capture ink export', () => {
  it('exports nothing for an empty drawing', () => {
    expect(setup().store.exportCaptureInkLayer()).toBeNull();
  });

  it('clamps the crop of a dot near the top-left corner and carries the canvas size', () => {
    const { store } = setup();
    store.currentTool.value = 'rect';
    store.setLineWidths({ stroke: 2.51 });
    drag(store, [[1, 1]]);
    const layer = store.exportCaptureInkLayer();
    expect(layer).toMatchObject({ offsetX: 0, offsetY: 0, canvasWidth: 400, canvasHeight: 300 });
    expect(layer!.width).toBeLessThan(8);
    expect('rgbaBase64' in layer!).toBe(true);
  });

  it('places a capped canvas in bitmap pixels', () => {
    // A 1600 px wide page capped to an 800 px bitmap: scale 0.5.
    const { store } = setup(800, 600, 1600);
    store.currentTool.value = 'rect';
    store.setShapeFill(1);
    store.setShapeBorderless(true);
    drag(store, [
      [400, 200],
      [600, 400],
    ]);
    const layer = store.exportCaptureInkLayer()!;
    expect(layer).toMatchObject({
      offsetX: 198,
      offsetY: 98,
      width: 104,
      height: 104,
      canvasWidth: 800,
      canvasHeight: 600,
    });
  });

  it.each([
    [0.3, 'rgbaBase64'],
    [0.4, 'pngBase64'],
  ])('a drawing covering %s of the screen is sent as %s', (share, field) => {
    const { store } = setup();
    store.currentTool.value = 'rect';
    store.setShapeFill(1);
    store.setShapeBorderless(true);
    const w = 400 * share - 4;
    drag(store, [
      [10, 2],
      [10 + w, 296],
    ]);
    const layer = store.exportCaptureInkLayer()!;
    expect(field in layer).toBe(true);
    if ('rgbaBase64' in layer)
      expect(atob(layer.rgbaBase64).length).toBe(layer.width * layer.height * 4);
  });

  it('always sends the whole whiteboard as PNG', () => {
    const { store } = setup();
    store.currentTool.value = 'pen';
    drag(store, [
      [10, 10],
      [20, 20],
    ]);
    expect(store.exportCaptureInkLayer('#FFFFFF')).toMatchObject({
      offsetX: 0,
      offsetY: 0,
      width: 400,
      height: 300,
      pngBase64: expect.any(String),
    });
    expect(store.exportAsDataURL('#000000')).toMatch(/^data:image\/png;base64,/);
  });

  it('gives every screen-sized bitmap of an export back once the export is made', () => {
    const { store, made } = setup();
    store.currentTool.value = 'rect';
    store.setShapeFill(1);
    drag(store, [
      [10, 10],
      [60, 60],
    ]);
    store.redrawAll();
    expect(keptBy(made, () => store.exportCaptureInkLayer())).toEqual([]);
    expect(keptBy(made, () => store.exportCaptureInkLayer('#FFFFFF'))).toEqual([]);
    expect(keptBy(made, () => store.exportAsDataURL('#000000'))).toEqual([]);
    expect(keptBy(made, () => setup().store.exportCaptureInkLayer())).toEqual([]);
  });

  it('encodes raw pixels as one continuous base64 text', () => {
    const bytes = Uint8Array.from({ length: 70000 }, (_, i) => i % 251);
    expect(base64OfBytes(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});
