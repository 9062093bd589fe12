// A fixed scene drawn through the real engine, for the reference image that the
// integration test compares in WebKitGTK. Loaded into a page by the test itself.
import { shallowRef } from 'vue';
import { useDrawing } from '../../src/overlay/engine/store';

type Point = [number, number, number?];

export const SCENE_WIDTH = 640;
export const SCENE_HEIGHT = 400;

function canvas(): HTMLCanvasElement {
  const element = document.createElement('canvas');
  element.width = SCENE_WIDTH;
  element.height = SCENE_HEIGHT;
  element.style.width = `${SCENE_WIDTH}px`;
  element.style.height = `${SCENE_HEIGHT}px`;
  document.body.appendChild(element);
  return element;
}

// Samples 8 ms apart, as a steady hand at 125 Hz gives them.
function wave(x0: number, y0: number, length: number, amplitude: number): Point[] {
  const points: Point[] = [];
  for (let i = 0; i <= 60; i++) {
    const x = x0 + (length * i) / 60;
    points.push([x, y0 + amplitude * Math.sin((i / 60) * Math.PI * 2)]);
  }
  return points;
}

/** The scene as a PNG data URL; `taper` false draws it with the pen taper turned off. */
export function renderScene(taper = true): string | null {
  document.body.style.margin = '0';
  const committed = canvas();
  const live = canvas();
  const store = useDrawing(shallowRef(committed), shallowRef(live));
  store.setInkTaper(taper);
  const gesture = (tool: string, color: string, points: Point[], pointerType = 'mouse') => {
    store.currentTool.value = tool as typeof store.currentTool.value;
    store.currentColor.value = color;
    const at = (i: number) => {
      const [x, y, pressure] = points[i]!;
      return { x, y, pressure: pressure ?? 0.5, pointerType, timeStamp: 1000 + i * 8 };
    };
    store.startDraw(at(0));
    for (let i = 1; i < points.length; i++) store.draw(at(i));
    store.endDraw();
  };
  gesture('pen', '#FF3B30', wave(30, 60, 260, 25));
  gesture('highlighter', '#FFCC02', wave(330, 60, 260, 15));
  gesture('line', '#007AFF', [
    [30, 140],
    [290, 180],
  ]);
  gesture('arrow', '#34C759', [
    [330, 180],
    [590, 130],
  ]);
  gesture('rect', '#5856D6', [
    [30, 220],
    [200, 330],
  ]);
  gesture('ellipse', '#FF6B35', [
    [240, 220],
    [400, 340],
  ]);
  const pressure = wave(430, 280, 180, 30).map(([x, y], i): Point => [
    x,
    y,
    0.15 + 0.85 * Math.sin((i / 60) * Math.PI),
  ]);
  gesture('pen', '#000000', pressure, 'pen');
  const url = store.exportAsDataURL('#FFFFFF');
  store.setInkTaper(true);
  store.destroy();
  committed.remove();
  live.remove();
  return url;
}

(
  window as unknown as { __quilloraRenderScene: (taper?: boolean) => string | null }
).__quilloraRenderScene = renderScene;
