import { describe, expect, it, vi } from 'vitest';
import { canvasSize, effectiveDpr, LayoutSettler, viewportKey, type LayoutHost } from './layout';

describe('canvas sizing', () => {
  it.each([
    // width, height, dpr, bitmap width, bitmap height
    [3840, 2160, 1.5, 4000, 2250],
    [3840, 2160, 1, 3840, 2160],
    [1920, 1080, 2, 3840, 2160],
    [1920, 1080, 0, 1920, 1080],
    [2560, 1440, 2, 4000, 2250],
  ])('%sx%s at ratio %s gets a %sx%s bitmap', (w, h, dpr, bw, bh) => {
    expect(canvasSize({ width: w, height: h, dpr })).toEqual({
      bitmapWidth: bw,
      bitmapHeight: bh,
      cssWidth: w,
      cssHeight: h,
    });
  });

  it('caps the ratio by the pixel budget but never below 1', () => {
    expect(effectiveDpr(3840, 2160, 1.5)).toBeCloseTo(Math.sqrt(9_000_000 / 8_294_400), 10);
    expect(effectiveDpr(0.5, 30_000_000, 2)).toBe(1);
    expect(effectiveDpr(8000, 4000, 1)).toBe(1);
  });

  it('an empty viewport has no canvas size, and keys differ in any of the three values', () => {
    expect(canvasSize({ width: 0, height: 1080, dpr: 1 })).toBeNull();
    const keys = [
      { width: 1920, height: 1080, dpr: 1 },
      { width: 1920, height: 1080, dpr: 1.25 },
      { width: 1921, height: 1080, dpr: 1 },
      { width: 1920, height: 1081, dpr: 1 },
    ].map(viewportKey);
    expect(new Set(keys).size).toBe(4);
  });
});

/** A settler over plain canvases whose frames the test runs by hand. */
function harness(initial = { width: 800, height: 600, dpr: 1 }) {
  let viewport = { ...initial };
  const frames: (() => void)[] = [];
  const timers = new Map<number, () => void>();
  let id = 0;
  const canvases = [
    { width: 300, height: 150, style: { width: '', height: '' } },
    { width: 300, height: 150, style: { width: '', height: '' } },
  ];
  const redraws = vi.fn();
  const refused = vi.fn();
  const state = { allowed: true, buttons: 1, samples: 0 };
  const host: LayoutHost = {
    viewport: () => {
      state.samples++;
      return viewport;
    },
    canvases: () => canvases,
    redrawAll: redraws,
    nextFrame: () => new Promise((resolve) => frames.push(resolve)),
    setTimeout: (fn) => {
      timers.set(++id, fn);
      return id;
    },
    clearTimeout: (h) => void timers.delete(h as number),
    watchResolution: () => null,
    pressAllowed: () => state.allowed,
    buttonsHeld: () => state.buttons,
    onPressRefused: refused,
  };
  const ready = { layoutReady: false };
  const settler = new LayoutSettler(host, ready);
  const tick = async () => {
    frames.splice(0).forEach((resolve) => resolve());
    await new Promise((r) => setTimeout(r, 0));
  };
  /** Frames until the settle resolves; the count of frames it took. */
  const run = async (done: Promise<unknown>) => {
    let finished = false;
    void done.then(() => (finished = true));
    let n = 0;
    while (!finished && n < 100) {
      await tick();
      n++;
    }
    return n;
  };
  return {
    settler,
    ready,
    canvases,
    redraws,
    refused,
    state,
    timers,
    tick,
    run,
    setViewport: (v: typeof viewport) => (viewport = { ...v }),
  };
}

describe('layout settling', () => {
  it('a new size is accepted after four equal samples, then the canvases get it', async () => {
    const h = harness();
    // four samples to accept, two frames before the second sizing
    expect(await h.run(h.settler.settleLayout())).toBe(6);
    expect(h.ready.layoutReady).toBe(true);
    expect(h.canvases[1]).toEqual({
      width: 800,
      height: 600,
      style: { width: '800px', height: '600px' },
    });
    expect(h.redraws).toHaveBeenCalledTimes(1);
  });

  it('a size left over from before hiding does not count for the first three samples', async () => {
    const h = harness({ width: 1920, height: 1080, dpr: 1 });
    await h.run(h.settler.settleLayout());
    h.settler.rememberViewport();
    // stale at samples 0..2, the third one starts the count: accepted at the sixth sample
    expect(await h.run(h.settler.settleLayout())).toBe(6 + 2);
    h.setViewport({ width: 1280, height: 720, dpr: 1 });
    h.settler.rememberViewport();
    h.setViewport({ width: 1920, height: 1080, dpr: 1 });
    // a different size is accepted after four equal samples, and the stale key is forgotten
    expect(await h.run(h.settler.settleLayout())).toBe(4 + 2);
    expect(await h.run(h.settler.settleLayout())).toBe(4 + 2);
  });

  it('a size that keeps changing restarts the count', async () => {
    const h = harness();
    const done = h.settler.settleLayout();
    await h.tick();
    await h.tick();
    await h.tick();
    h.setViewport({ width: 1024, height: 768, dpr: 1 });
    // one sample short of acceptance: the new size needs four samples of its own
    expect(await h.run(done)).toBe(4 + 2);
    expect(h.canvases[0]!.width).toBe(1024);
  });

  it('an empty viewport never counts as steady: ready after one retry with the canvases unsized', async () => {
    const h = harness({ width: 0, height: 0, dpr: 1 });
    const frames = await h.run(h.settler.settleLayout());
    expect(frames).toBe(2 * (16 + 2));
    expect(h.ready.layoutReady).toBe(true);
    expect(h.canvases[0]!.width).toBe(300);
    expect(h.settler.canvasesMatch()).toBe(false);
  });

  it('a settle that finds the canvases already sized redraws nothing', async () => {
    const h = harness();
    await h.run(h.settler.settleLayout());
    await h.run(h.settler.settleLayout());
    expect(h.redraws).toHaveBeenCalledTimes(1);
    expect(h.settler.canvasesMatch()).toBe(true);
  });

  it('a request during a settle makes it start over, and both callers wait for the last', async () => {
    const h = harness();
    const first = h.settler.settleLayout();
    await h.tick();
    await h.tick();
    h.setViewport({ width: 640, height: 480, dpr: 2 });
    const second = h.settler.settleLayout();
    await h.run(Promise.all([first, second]));
    expect(h.ready.layoutReady).toBe(true);
    expect(h.canvases[1]).toMatchObject({ width: 1280, height: 960 });
  });

  it('resize bursts settle once, 100 ms after the last', async () => {
    const h = harness();
    h.settler.scheduleSettle();
    h.settler.scheduleSettle();
    h.settler.scheduleSettle();
    expect(h.timers.size).toBe(1);
    [...h.timers.values()][0]!();
    expect(h.ready.layoutReady).toBe(false);
  });
});

describe('press readiness', () => {
  it.each([
    // what happens while the layout settles, ready, refusal reported
    ['nothing', true, false],
    ['the button is released', false, true],
    ['the mode leaves drawing', false, false],
  ])('a press waits for the layout; when %s it goes ahead: %s', async (what, want, reported) => {
    const h = harness();
    const answer = h.settler.ensureReadyForPress(1);
    await h.tick();
    if (what === 'the button is released') h.state.buttons = 0;
    if (what === 'the mode leaves drawing') h.state.allowed = false;
    let result: boolean | undefined;
    void answer.then((r) => (result = r));
    await h.run(answer);
    expect(result).toBe(want);
    expect(h.refused).toHaveBeenCalledTimes(reported ? 1 : 0);
  });

  it('a press on a ready layout goes ahead at once, a right press checks its own button', async () => {
    const h = harness();
    await h.run(h.settler.settleLayout());
    expect(await h.settler.ensureReadyForPress(1)).toBe(true);
    h.ready.layoutReady = false;
    h.state.buttons = 1; // only the left button held
    const right = h.settler.ensureReadyForPress(2);
    let result: boolean | undefined;
    void right.then((r) => (result = r));
    await h.run(right);
    expect(result).toBe(false);
  });
});
