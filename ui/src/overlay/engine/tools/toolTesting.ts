// A store on headless canvases for the tools' tests, and quick ways to draw with it.
import { shallowRef } from 'vue';
import type { ToolId } from '../../../shared/toolModel';
import type { DrawingAction, ReadonlyAction } from '../model';
import type { DesktopSampler } from '../seams';
import { useDrawing } from '../store';
import { napiCanvas, testSeams } from '../testing';

export function toolStore(
  options: { width?: number; height?: number; sampler?: DesktopSampler } = {},
) {
  const width = options.width ?? 400;
  const height = options.height ?? 300;
  const seams = testSeams({ width, height, dpr: 1 });
  seams.time.now = 10_000;
  const committed = napiCanvas(width, height);
  const live = napiCanvas(width, height);
  const store = useDrawing(shallowRef(committed), shallowRef(live), {
    seams,
    sampleDesktop: options.sampler,
  });
  const records = () => store.tools.records() as readonly DrawingAction[];

  /** One gesture with a tool: press at the first point, move through the rest, release. */
  function stroke(
    tool: ToolId,
    pts: readonly [number, number][],
    constrain = false,
  ): DrawingAction {
    store.currentTool.value = tool;
    const [x, y] = pts[0] as [number, number];
    store.startDraw({ x, y, pointerType: 'mouse' });
    for (const [px, py] of pts.slice(1)) store.draw({ x: px, y: py }, constrain);
    store.endDraw();
    return records()[records().length - 1] as DrawingAction;
  }

  /** A horizontal pen line through (x0..x1, y), sampled every 2 px. */
  function penLine(x0: number, x1: number, y: number): DrawingAction {
    const pts: [number, number][] = [];
    for (let x = x0; x <= x1; x += 2) pts.push([x, y]);
    return stroke('pen', pts);
  }

  function rect(x0: number, y0: number, x1: number, y1: number): DrawingAction {
    return stroke('rect', [
      [x0, y0],
      [x1, y1],
    ]);
  }

  /** Alpha of a pixel on the committed canvas. */
  const committedAlpha = (x: number, y: number): number =>
    committed.raw.getContext('2d').getImageData(x, y, 1, 1).data[3] as number;
  const liveAlpha = (x: number, y: number): number =>
    live.raw.getContext('2d').getImageData(x, y, 1, 1).data[3] as number;

  const points = (a: ReadonlyAction) => a.points.map((p) => [p.x, p.y]);

  return {
    store,
    seams,
    committed,
    live,
    records,
    stroke,
    penLine,
    rect,
    committedAlpha,
    liveAlpha,
    points,
  };
}

export type ToolStore = ReturnType<typeof toolStore>;

/** Lets every pending promise callback run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
