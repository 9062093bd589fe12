// Live drawing in the real web view: a pen stroke drawn over 1,000 committed
// annotations, one frame at a time, beside the same points drawn as a plain polyline.
// Run by bench/engine_live inside WebKitGTK at 8 and 4 samples per frame (a 500 Hz pen
// at 60 Hz and at 120 Hz) and at canvas scales 1 and 1.5; prints nothing itself.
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

(window as unknown as { __quilloraLiveBench: typeof runLiveBench }).__quilloraLiveBench =
  runLiveBench;
