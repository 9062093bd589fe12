import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred } from '../../tests/fakeBridge';
import {
  cursorDropShadow,
  cursorHotspot,
  cursorSize,
  type CursorKind,
} from '../shared/generalSettings';
import { eraserSize } from '../shared/toolModel';
import {
  cursorTransform,
  customCursorVisible,
  guidesVisible,
  kindOf,
  pageCursor,
  snapToDevicePixel,
  type CursorInputs,
} from './cursor';
import { applyOverlayMode } from './modes';
import { flush, pointerEvent, testPage, type TestPage } from './pageTesting';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

const DRAWING: CursorInputs = {
  tool: 'pen',
  lineWidth: 3.25,
  penCursorStyle: 'pen',
  crosshairCursorStyle: 'crosshair',
  cursorScale: 100,
  guideLines: true,
  active: true,
  penetrationMode: false,
  preservedMode: false,
  pointerSeeded: true,
  zoomPhase: 'off',
  textBoxOpen: false,
  screenGrabActive: false,
  captureActive: false,
  pointerOverToolbar: false,
  toolbarDragging: false,
  pinHovered: false,
  dragMode: 'off',
  modifierDown: false,
  strokeInProgress: false,
  marqueeActive: false,
  dragInProgress: false,
  reshaping: false,
  reshapeHandleId: null,
  reshapeCursor: 'default',
  handleHover: false,
  handleHoverCursor: 'default',
  selectionMoveHover: false,
  annotationHovered: false,
};

describe('which cursor the page shows', () => {
  it.each([
    // situation, page cursor, drawn cursor visible, guides visible
    ['the pen', {}, 'none', true, false],
    ['the line tool', { tool: 'line' }, 'none', true, true],
    ['the rect tool, guides off', { tool: 'rect', guideLines: false }, 'none', true, false],
    ['the text tool', { tool: 'text' }, 'text', false, true],
    ['the text tool with a box open', { tool: 'text', textBoxOpen: true }, 'text', false, false],
    ['the stamp tool', { tool: 'stamp' }, 'crosshair', false, true],
    ['the select tool', { tool: 'select' }, 'default', false, false],
    ['a pin hovered with the pen', { pinHovered: true }, 'default', false, false],
    ['a pin hovered with the arrow', { tool: 'arrow', pinHovered: true }, 'default', false, false],
    ['click-through', { active: false, penetrationMode: true }, 'default', false, false],
    ['preserved', { active: false, preservedMode: true }, 'default', false, false],
    [
      'before the pointer is known',
      { tool: 'line', pointerSeeded: false },
      'default',
      false,
      false,
    ],
    ['over the toolbar', { tool: 'line', pointerOverToolbar: true }, 'default', false, false],
    ['while zoom pans', { tool: 'line', zoomPhase: 'pan' }, 'default', false, false],
    ['while the capture UI is up', { tool: 'line', captureActive: true }, 'none', true, false],
    ['during a screen grab', { tool: 'line', screenGrabActive: true }, 'default', false, false],
    [
      'select over a selected shape',
      { tool: 'select', selectionMoveHover: true },
      'move',
      false,
      false,
    ],
    [
      'select over an annotation',
      { tool: 'select', annotationHovered: true },
      'move',
      false,
      false,
    ],
    [
      'select over a corner handle',
      { tool: 'select', handleHover: true, handleHoverCursor: 'nwse-resize' },
      'nwse-resize',
      false,
      false,
    ],
    [
      'reshaping with a grab handle',
      { tool: 'select', reshaping: true, reshapeCursor: 'grab', reshapeHandleId: 'move' },
      'grabbing',
      false,
      true,
    ],
    [
      'reshaping with the rotation handle',
      { tool: 'select', reshaping: true, reshapeCursor: 'crosshair', reshapeHandleId: 'rotate' },
      'crosshair',
      false,
      false,
    ],
    [
      'the pen over an annotation with Ctrl, drag by modifier',
      { dragMode: 'modifier', annotationHovered: true, modifierDown: true },
      'move',
      false,
      false,
    ],
    [
      'the pen dragging an annotation',
      { dragMode: 'hover', dragInProgress: true },
      'move',
      false,
      false,
    ],
  ] as const)('%s: %s, drawn %s, guides %s', (_what, change, cursor, drawn, guides) => {
    const s = { ...DRAWING, ...change } as CursorInputs;
    expect(pageCursor(s)).toBe(cursor);
    expect(customCursorVisible(s)).toBe(drawn);
    expect(guidesVisible(s)).toBe(guides);
  });

  it.each([
    ['pen', 'pen', 'crosshair', 'pen'],
    ['pen', 'dot', 'crosshair', 'dot'],
    ['highlighter', 'dot', 'dot', 'highlighter'],
    ['eraser', 'dot', 'dot', 'eraser'],
    ['arrow', 'pen', 'crosshair', 'crosshair'],
    ['laser', 'pen', 'dot', 'dot'],
  ] as const)('%s with pen style %s and crosshair style %s is a %s', (tool, pen, cross, kind) => {
    expect(kindOf({ ...DRAWING, tool, penCursorStyle: pen, crosshairCursorStyle: cross })).toBe(
      kind,
    );
  });
});

describe('cursor art placement', () => {
  it.each([
    // kind, scale, size, hot spot
    ['pen', 100, 32, { x: 12, y: 26 }],
    ['pen', 150, 48, { x: 18, y: 39 }],
    ['dot', 150, 24, { x: 12, y: 12 }],
    ['highlighter', 200, 64, { x: 10, y: 54 }],
    ['crosshair', 125, 35, { x: 17.5, y: 17.5 }],
  ] as const)('%s at %s%% is %s px with its hot spot at %o', (kind, scale, size, hot) => {
    expect(cursorSize(kind, scale)).toBe(size);
    expect(cursorHotspot(kind, scale)).toEqual(hot);
    expect(cursorTransform(kind, scale, 100, 100)).toBe(
      `translate(${100 - hot.x}px, ${100 - hot.y}px)`,
    );
  });

  it('shadows scale with the pen and highlighter; the flat kinds have none', () => {
    expect(cursorDropShadow('pen', 150)).toBe('drop-shadow(3px 6px 9px rgba(0, 0, 0, 0.3))');
    expect(cursorDropShadow('highlighter', 100)).toBe(
      'drop-shadow(1px 2px 3px rgba(0, 0, 0, 0.3))',
    );
    expect(
      (['crosshair', 'dot'] as CursorKind[]).map((k) => cursorDropShadow(k as 'dot', 200)),
    ).toEqual([null, null]);
  });

  it('the eraser is centred and sized by the width alone', () => {
    expect(cursorTransform('eraser', 200, 40, 50)).toBe(
      'translate(40px, 50px) translate(-50%, -50%)',
    );
    expect(eraserSize(1.15)).toBe(16);
    expect(eraserSize(9.2)).toBeCloseTo(73.6, 10);
  });

  it.each([
    [10.3, 1, 10],
    [10.3, 2, 10],
    [10.8, 2, 10.5],
    [10.8, NaN, 10],
    [10.8, -1, 10],
  ])('a guide at %s with ratio %s sits on %s', (v, r, want) => {
    expect(snapToDevicePixel(v, r)).toBe(want);
  });
});

describe('guides and the drawn cursor on the page', () => {
  let tp: TestPage;

  beforeEach(async () => {
    core.reset();
    for (const name of ['raise_toolbar', 'append_diagnostic_event', 'set_whiteboard_mode']) {
      core.handle(name, () => null);
    }
    core.handle('get_overlay_pointer_position', () => ({ x: 30, y: 40, screenX: 30, screenY: 40 }));
    tp = testPage();
    tp.page.guideLines = true;
    applyOverlayMode(tp.ctx, 'drawing');
    await tp.settled();
  });

  afterEach(() => tp.dispose());

  it('show for the line tool only once the pointer has been fetched again, then follow it', async () => {
    const position = deferred<unknown>();
    core.handle('get_overlay_pointer_position', () => position.promise);
    tp.store.currentTool.value = 'line';
    await flush();
    expect(tp.guidesShown.value).toBe(false);
    position.resolve({ x: 70, y: 90, screenX: 70, screenY: 90 });
    await flush();
    expect(tp.guidesShown.value).toBe(true);
    expect(tp.elements.horizontal.style.transform).toBe('translateY(90px)');
    tp.pointer.onPointerMove(pointerEvent(120.5, 45.5, { buttons: 0 }));
    expect(tp.elements.vertical.style.transform).toBe('translateX(120px)');
    expect(tp.elements.cursor.style.transform).toBe('translate(106.5px, 31.5px)');
  });

  it('a fetch that comes back after the tool changed shows nothing', async () => {
    const position = deferred<unknown>();
    core.handle('get_overlay_pointer_position', () => position.promise);
    tp.store.currentTool.value = 'rect';
    await flush();
    tp.store.currentTool.value = 'pen';
    await flush();
    position.resolve({ x: 70, y: 90, screenX: 70, screenY: 90 });
    await flush();
    expect(tp.guidesShown.value).toBe(false);
  });

  it('the eraser cursor is re-placed at once when the width changes', async () => {
    tp.store.currentTool.value = 'eraser';
    tp.pointer.onPointerMove(pointerEvent(200, 100, { buttons: 0 }));
    tp.elements.cursor.style.transform = '';
    tp.store.setLineWidth(9.2);
    await flush();
    expect(tp.elements.cursor.style.transform).toBe(
      'translate(200px, 100px) translate(-50%, -50%)',
    );
  });
});
