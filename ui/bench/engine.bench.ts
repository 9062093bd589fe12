// Engine figures beside a floor measured in the same run; prints, never asserts timings.
import { createCanvas, Path2D } from '@napi-rs/canvas';
import { it } from 'vitest';
import { refreshBounds } from '../src/overlay/engine/geometry';
import { findActionAt } from '../src/overlay/engine/hitTest';
import { Layers } from '../src/overlay/engine/layers';
import type { DrawingAction, InkPoint, StrokeAction } from '../src/overlay/engine/model';
import { buildStrokeOutline, traceInkPath } from '../src/overlay/engine/outline';
import { OutlineCache } from '../src/overlay/engine/render';
import type { Ctx2D } from '../src/overlay/engine/seams';
import { ActionGrid } from '../src/overlay/engine/spatialIndex';
import { napiCanvas, testSeams } from '../src/overlay/engine/testing';

function median(fn: () => void, runs: number): number {
  fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)] as number;
}

function report(name: string, value: number, floorName: string, floor: number): void {
  const ratio = floor > 0 ? value / floor : Infinity;
  console.log(
    `${name.padEnd(44)} ${value.toFixed(3).padStart(9)} ms | floor (${floorName}) ${floor.toFixed(3).padStart(9)} ms | ratio ${ratio.toFixed(2)}`,
  );
}

let seed = 7;
const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;

/** A wavy pen stroke of about `length` px, one sample per 0.5..1.5 px, with pressure and time. */
function strokePoints(length: number, x0 = 100, y0 = 300): InkPoint[] {
  const pts: InkPoint[] = [];
  let x = x0;
  let y = y0;
  let t = 0;
  let dir = 0;
  let walked = 0;
  while (walked < length) {
    const step = 0.5 + rand();
    dir += (rand() - 0.5) * 0.2;
    x += Math.cos(dir) * step;
    y += Math.sin(dir) * step;
    t += 4;
    walked += step;
    pts.push({ x, y, pressure: 0.3 + 0.6 * rand(), t });
  }
  return pts;
}

function polyline(ctx: Ctx2D, pts: readonly InkPoint[]): void {
  ctx.beginPath();
  pts.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();
}

it('engine benchmarks', () => {
  const canvas = createCanvas(1920, 1080);
  const ctx = canvas.getContext('2d') as unknown as Ctx2D;
  ctx.lineWidth = 3.25;
  ctx.fillStyle = '#FF0000';
  ctx.strokeStyle = '#FF0000';

  const pts = strokePoints(2000);
  console.log(`\n2,000 px pen stroke: ${pts.length} samples`);
  const floorStroke = median(() => polyline(ctx, pts), 30);
  const outlineOnly = median(() => buildStrokeOutline(pts, 3.25, 'pen', 'pen', false), 30);
  const outlineAndFill = median(() => {
    const path = buildStrokeOutline(pts, 3.25, 'pen', 'pen', false);
    ctx.beginPath();
    traceInkPath(ctx, path);
    ctx.fill();
  }, 30);
  report('outline pipeline (nodes, taper, union)', outlineOnly, 'polyline stroke', floorStroke);
  report('outline pipeline + fill', outlineAndFill, 'polyline stroke', floorStroke);

  const list: DrawingAction[] = [];
  for (let i = 0; i < 1000; i++) {
    const a: StrokeAction = {
      tool: 'pen',
      color: '#FF0000',
      lineWidth: 3.25,
      opacity: 1,
      points: strokePoints(60 + rand() * 140, rand() * 1800, rand() * 1000),
      pointerType: 'pen',
    };
    refreshBounds(a);
    list.push(a);
  }
  const grid = new ActionGrid(() => list);
  grid.rebuild();
  const probes = Array.from({ length: 1000 }, () => ({ x: rand() * 1920, y: rand() * 1080 }));
  let sink = 0;
  const hits = median(() => {
    for (const p of probes) if (findActionAt(list, grid, p)) sink++;
  }, 10);
  const scan = median(() => {
    for (const p of probes) {
      for (const a of list) {
        const b = a.bbox!;
        if (p.x >= b.x1 && p.x <= b.x2 && p.y >= b.y1 && p.y <= b.y2) sink++;
      }
    }
  }, 10);
  console.log(`\nhit testing: 1,000 probes against 1,000 annotations (${sink} hits counted)`);
  report('findActionAt x1000 (indexed, exact)', hits, 'bounds scan of all', scan);

  const seams = testSeams({ width: 1920, height: 1080, dpr: 1 });
  const committed = napiCanvas(1920, 1080);
  // Cached outlines are Path2D objects, as in the web view.
  const layers = new Layers(seams, () => list, new OutlineCache(() => new Path2D()));
  layers.attach(committed, null);
  const cold = median(() => {
    layers.outlines.clear();
    layers.invalidateCommitted();
    layers.ensureCommittedBitmap();
  }, 5);
  const warm = median(() => {
    layers.invalidateCommitted();
    layers.ensureCommittedBitmap();
  }, 5);
  const floorRepaint = median(() => {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, 1920, 1080);
    for (const a of list) polyline(ctx, a.points);
  }, 5);
  console.log('\ncommitted repaint of 1,000 strokes into a 1920 x 1080 canvas');
  report('repaint, outlines built (cold)', cold, 'polylines', floorRepaint);
  report('repaint, outlines cached (warm)', warm, 'polylines', floorRepaint);
});
