// Live drawing in the real web view: a pen stroke drawn over 1,000 committed
// annotations, one frame at a time, beside the same points drawn as a plain polyline.
// Run by bench/engine_live inside WebKitGTK at 8 and 4 samples per frame (a 500 Hz pen
// at 60 Hz and at 120 Hz) and at canvas scales 1 and 1.5. bench/tools_live runs the
// editing tools the same way: erasing across the 1,000 annotations in both modes and
// dragging a selection of 200, beside a full repaint of the committed layer alone.
// Prints nothing itself.
import { shallowRef } from 'vue';
import { useDrawing } from '../src/overlay/engine/store';

const WIDTH = 1920;
const HEIGHT = 1080;

let seed = 11;
const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;

interface Sample {
  x: number;
  y: number;
  pressure: number;
  pointerType: string;
  timeStamp: number;
}

function path(length: number, x0: number, y0: number, t0: number): Sample[] {
  const out: Sample[] = [];
  let x = x0;
  let y = y0;
  let dir = rand() * Math.PI * 2;
  for (let walked = 0, i = 0; walked < length; i++) {
    const step = 1 + rand();
    dir += (rand() - 0.5) * 0.3;
    x = Math.min(WIDTH - 5, Math.max(5, x + Math.cos(dir) * step));
    y = Math.min(HEIGHT - 5, Math.max(5, y + Math.sin(dir) * step));
    walked += step;
    out.push({ x, y, pressure: 0.3 + 0.6 * rand(), pointerType: 'pen', timeStamp: t0 + i * 2 });
  }
  return out;
}

function canvas(scale: number): HTMLCanvasElement {
  const element = document.createElement('canvas');
  element.width = Math.round(WIDTH * scale);
  element.height = Math.round(HEIGHT * scale);
  Object.assign(element.style, { position: 'fixed', left: '0', top: '0', width: `${WIDTH}px` });
  document.body.appendChild(element);
  return element;
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / Math.max(1, values.length);

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] ?? 0;
}

export interface LiveFigures {
  samplesPerFrame: number;
  scale: number;
  frames: number;
  liveMean: number;
  liveMedian: number;
  liveP95: number;
  liveMax: number;
  floorMean: number;
  floorMedian: number;
  floorP95: number;
  floorMax: number;
  commit: number;
}

// Time spent in our own frame callbacks is part of each frame's work.
let callbackTime = 0;

function countCallbackTime(): void {
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    request((time) => {
      const start = performance.now();
      callback(time);
      callbackTime += performance.now() - start;
    });
}

async function measure(samplesPerFrame: number, scale: number): Promise<LiveFigures> {
  seed = 11;
  const made: HTMLCanvasElement[] = [canvas(scale), canvas(scale)];
  const store = useDrawing(shallowRef(made[0]), shallowRef(made[1]));
  store.currentTool.value = 'pen';
  for (let i = 0; i < 1000; i++) {
    const points = path(60 + rand() * 140, rand() * WIDTH, rand() * HEIGHT, i * 1000);
    store.startDraw(points[0]!);
    for (const p of points.slice(1)) store.draw(p);
    store.endDraw();
  }
  await frame();

  const stroke = path(2000, WIDTH / 2, HEIGHT / 2, 5_000_000);
  const measureFrames = async (step: (batch: Sample[]) => void): Promise<number[]> => {
    const times: number[] = [];
    for (let i = 0; i < stroke.length; i += samplesPerFrame) {
      callbackTime = 0;
      const start = performance.now();
      step(stroke.slice(i, i + samplesPerFrame));
      const direct = performance.now() - start;
      await frame();
      times.push(direct + callbackTime);
    }
    return times;
  };

  store.startDraw(stroke[0]!);
  const live = await measureFrames((batch) => {
    for (const p of batch) store.draw(p);
  });
  const endStart = performance.now();
  store.endDraw();
  const commit = performance.now() - endStart;

  const floorCanvas = canvas(scale);
  made.push(floorCanvas);
  const ctx = floorCanvas.getContext('2d')!;
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  ctx.lineWidth = 3.25;
  ctx.strokeStyle = '#FF0000';
  let last = stroke[0]!;
  const floor = await measureFrames((batch) => {
    ctx.beginPath();
    ctx.moveTo(last.x, last.y);
    for (const p of batch) ctx.lineTo(p.x, p.y);
    ctx.stroke();
    last = batch[batch.length - 1] ?? last;
  });
  store.destroy();
  for (const element of made) element.remove();

  return {
    samplesPerFrame,
    scale,
    frames: live.length,
    liveMean: mean(live),
    liveMedian: percentile(live, 0.5),
    liveP95: percentile(live, 0.95),
    liveMax: percentile(live, 1),
    floorMean: mean(floor),
    floorMedian: percentile(floor, 0.5),
    floorP95: percentile(floor, 0.95),
    floorMax: percentile(floor, 1),
    commit,
  };
}

export async function runLiveBench(): Promise<LiveFigures[]> {
  document.body.style.margin = '0';
  countCallbackTime();
  // A first run warms the script engine up; its figures are not kept.
  await measure(8, 1);
  const figures: LiveFigures[] = [];
  for (const samplesPerFrame of [8, 4]) {
    for (const scale of [1, 1.5]) figures.push(await measure(samplesPerFrame, scale));
  }
  return figures;
}

export interface ToolFigures {
  name: string;
  frames: number;
  mean: number;
  median: number;
  p95: number;
  max: number;
  /** The gesture's end: committing the erase or the move. */
  commit: number;
}

export interface ToolsRun {
  tools: ToolFigures[];
  /** A full repaint of the committed layer with the same 1,000 records, per frame. */
  repaint: ToolFigures;
}

function figures(name: string, times: number[], commit: number): ToolFigures {
  return {
    name,
    frames: times.length,
    mean: mean(times),
    median: percentile(times, 0.5),
    p95: percentile(times, 0.95),
    max: percentile(times, 1),
    commit,
  };
}

async function measureTools(): Promise<ToolsRun> {
  seed = 23;
  const made: HTMLCanvasElement[] = [canvas(1), canvas(1)];
  const store = useDrawing(shallowRef(made[0]), shallowRef(made[1]));
  const scene = () => {
    store.hardReset();
    seed = 23;
    store.currentTool.value = 'pen';
    for (let i = 0; i < 1000; i++) {
      const points = path(60 + rand() * 140, rand() * WIDTH, rand() * HEIGHT, i * 1000);
      store.startDraw(points[0]!);
      for (const p of points.slice(1)) store.draw(p);
      store.endDraw();
    }
  };
  const perFrame = async (frames: number, step: (i: number) => void): Promise<number[]> => {
    const times: number[] = [];
    for (let i = 0; i < frames; i++) {
      callbackTime = 0;
      const start = performance.now();
      step(i);
      const direct = performance.now() - start;
      await frame();
      times.push(direct + callbackTime);
    }
    return times;
  };
  const timed = (run: () => void): number => {
    const start = performance.now();
    run();
    return performance.now() - start;
  };

  // An eraser sweeping the whole screen in a zigzag, 8 samples a frame.
  const sweep: Sample[] = [];
  for (let row = 0; row < 6; row++) {
    const y = 90 + row * 180;
    for (let x = 20; x <= WIDTH - 20; x += 4) {
      const across = row % 2 === 0 ? x : WIDTH - x;
      sweep.push({
        x: across,
        y,
        pressure: 0.5,
        pointerType: 'mouse',
        timeStamp: sweep.length * 2,
      });
    }
  }
  const erase = async (mode: 'stroke' | 'object'): Promise<ToolFigures> => {
    scene();
    await frame();
    store.setEraserMode(mode);
    store.currentTool.value = 'eraser';
    store.startDraw(sweep[0]!);
    const frames = Math.ceil((sweep.length - 1) / 8);
    const times = await perFrame(frames, (i) => {
      for (const p of sweep.slice(1 + i * 8, 9 + i * 8)) store.draw(p);
    });
    const commit = timed(() => store.endDraw());
    await frame();
    return figures(`${mode} eraser across 1,000 annotations`, times, commit);
  };

  const tools: ToolFigures[] = [await erase('stroke'), await erase('object')];

  scene();
  await frame();
  const chosen = store.tools.records().filter((_, i) => i % 5 === 0);
  store.setSelection(chosen);
  await frame();
  const begin = timed(() => store.beginDragMany(chosen));
  const drag = await perFrame(240, (i) => store.updateDragOffset(i * 2, i));
  const commit = timed(() => store.endDrag());
  await frame();
  const dragged = figures(`drag of ${chosen.length} selected of 1,000`, drag, commit);
  dragged.max = Math.max(dragged.max, begin);
  tools.push(dragged);

  const repaint = figures(
    'repaint of the committed layer alone',
    await perFrame(60, () => store.redrawAll()),
    0,
  );
  store.destroy();
  for (const element of made) element.remove();
  return { tools, repaint };
}

export async function runToolsBench(): Promise<ToolsRun> {
  document.body.style.margin = '0';
  countCallbackTime();
  await measureTools();
  return measureTools();
}

const bench = window as unknown as {
  __quilloraLiveBench: typeof runLiveBench;
  __quilloraToolsBench: typeof runToolsBench;
};
bench.__quilloraLiveBench = runLiveBench;
bench.__quilloraToolsBench = runToolsBench;
