import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred, emit } from '../../../tests/fakeBridge';
import type { DrawingAction } from '../engine/model';
import { applyOverlayMode } from '../modes';
import { flush, pointerEvent, testPage, type TestPage } from '../pageTesting';
import { onDoubleClick, onWheel, widthStepIndex } from './clicks';
import { onRightClick } from './rightButton';
import { marqueeIsDrag } from './selection';
import type { PointerEventLike } from './types';

vi.mock('../../shell/bridge', () => import('../../../tests/fakeBridge'));

const emitted = () => emit.mock.calls as unknown as [string, unknown][];

let tp: TestPage;

beforeEach(async () => {
  core.reset();
  emit.mockClear();
  core.handle('raise_toolbar', () => null);
  core.handle('append_diagnostic_event', () => null);
  core.handle('set_whiteboard_mode', () => null);
  core.handle('save_line_widths', () => null);
  core.handle('get_overlay_pointer_position', () => ({ x: 10, y: 20, screenX: 110, screenY: 220 }));
  tp = testPage();
  applyOverlayMode(tp.ctx, 'drawing');
  await tp.settled();
});

afterEach(() => tp.dispose());

const actions = () => tp.store.tools.records() as DrawingAction[];

function events(category: string, message: string): Record<string, unknown>[] {
  return (core.calls('append_diagnostic_event') as { event: Record<string, unknown> }[])
    .map((c) => c.event)
    .filter((e) => e.category === category && e.message === message)
    .map((e) => e.detail as Record<string, unknown>);
}

type Mods = Partial<Pick<PointerEventLike, 'ctrlKey' | 'shiftKey' | 'altKey'>>;

/** Press, moves and release of the left button along a path. */
async function stroke(
  path: [number, number][],
  mods: Mods = {},
  init: Partial<PointerEventLike> = {},
) {
  const [x0, y0] = path[0]!;
  const down = tp.pointer.onPointerDown(
    pointerEvent(x0, y0, { type: 'pointerdown', ...mods, ...init }),
  );
  for (const [x, y] of path.slice(1))
    tp.pointer.onPointerMove(pointerEvent(x, y, { ...mods, ...init }));
  await down;
  const [x1, y1] = path[path.length - 1]!;
  tp.pointer.onPointerUp(pointerEvent(x1, y1, { type: 'pointerup', buttons: 0, ...mods, ...init }));
}

const PATH: [number, number][] = [
  [50, 50],
  [90, 70],
  [130, 100],
  [160, 130],
];

describe('strokes and the modifier shape switch', () => {
  it.each([
    // tool, modifiers, the record drawn, the tool afterwards
    ['pen', {}, 'pen', 'pen'],
    ['pen', { ctrlKey: true }, 'rect', 'pen'],
    ['pen', { ctrlKey: true, shiftKey: true }, 'arrow', 'pen'],
    ['pen', { shiftKey: true }, 'ellipse', 'pen'],
    ['highlighter', { altKey: true }, 'line', 'highlighter'],
    ['rect', { ctrlKey: true }, 'rect', 'rect'],
    ['ellipse', { shiftKey: true }, 'ellipse', 'ellipse'],
  ] as const)('%s with %o draws a %s and leaves %s', async (tool, mods, drawn, after) => {
    tp.store.currentTool.value = tool;
    await stroke(PATH, mods);
    expect(actions().map((a) => a.tool)).toEqual([drawn]);
    expect(tp.store.currentTool.value).toBe(after);
    expect(tp.pointer.toolBeforeModifier).toBeNull();
  });

  it('ink lands where the pointer went, in the chosen colour', async () => {
    tp.store.currentColor.value = '#34C759';
    await stroke([
      [50, 50],
      [100, 50],
      [150, 50],
      [200, 50],
    ]);
    const [record] = actions();
    expect(record).toMatchObject({ tool: 'pen', color: '#34C759' });
    expect(record!.points[0]).toMatchObject({ x: 50, y: 50 });
    const ink = tp.committed.value.raw.getContext('2d').getImageData(125, 50, 1, 1).data;
    expect([ink[0], ink[1], ink[2]]).toEqual([0x34, 0xc7, 0x59]);
    expect(ink[3]).toBeGreaterThan(128);
    expect(tp.committed.value.raw.getContext('2d').getImageData(125, 60, 1, 1).data[3]).toBe(0);
  });

  it('takes every coalesced sample of a move', async () => {
    const down = tp.pointer.onPointerDown(pointerEvent(10, 10, { type: 'pointerdown' }));
    await down;
    const samples = Array.from({ length: 8 }, (_, i) => pointerEvent(20 + i * 10, 10));
    tp.pointer.onPointerMove({ ...samples[7]!, getCoalescedEvents: () => samples });
    expect(tp.store.getActiveStrokePointCount()).toBeGreaterThan(8);
    tp.pointer.onPointerUp(pointerEvent(90, 10, { type: 'pointerup', buttons: 0 }));
    const xs = actions()[0]!.points.map((p) => p.x);
    expect(Math.max(...xs)).toBeGreaterThanOrEqual(85);
  });

  it('records the stroke end with the canvas and ratio figures', async () => {
    await stroke(PATH);
    const [detail] = events('pointer', 'stroke end');
    expect(detail).toMatchObject({
      pointerType: 'mouse',
      button: 0,
      rawDpr: 1,
      effectiveDpr: 1,
      dprCapped: false,
      canvas: { bitmapW: 400, bitmapH: 300, cssW: 400, cssH: 300, canvasDpr: 1 },
      overlayLayoutReady: true,
    });
    expect(detail!.pointCount).toBeGreaterThanOrEqual(PATH.length);
  });

  it('auto return to the pen after a shape, but not after a stroke a mode change ended', async () => {
    tp.page.autoRevertToPen = true;
    tp.store.currentTool.value = 'arrow';
    await stroke(PATH);
    expect(tp.store.currentTool.value).toBe('pen');

    tp.store.currentTool.value = 'arrow';
    await tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown' }));
    tp.pointer.onPointerMove(pointerEvent(120, 90));
    applyOverlayMode(tp.ctx, 'penetration');
    expect(actions().map((a) => a.tool)).toEqual(['arrow', 'arrow']);
    expect(tp.store.currentTool.value).toBe('arrow');
  });

  it('a modifier shape interrupted by a mode change still gives the tool back', async () => {
    await tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown', ctrlKey: true }));
    expect(tp.store.currentTool.value).toBe('rect');
    applyOverlayMode(tp.ctx, 'penetration');
    expect(tp.store.currentTool.value).toBe('pen');
  });

  it('a pen lifted into hover range ends its stroke without a pointer-up', async () => {
    const pen = { pointerType: 'pen', pressure: 0.7 };
    await tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown', ...pen }));
    tp.pointer.onPointerMove(pointerEvent(90, 60, pen));
    tp.pointer.onPointerMove(pointerEvent(95, 62, { pointerType: 'pen', pressure: 0, buttons: 0 }));
    expect(tp.store.isDrawing.value).toBe(false);
    expect(actions()).toHaveLength(1);
    expect(tp.pointer.capturedPointerId).toBeNull();
  });

  it('ignores the release of another pointer', async () => {
    await tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown' }));
    tp.pointer.onPointerMove(pointerEvent(90, 60));
    tp.pointer.onPointerUp(pointerEvent(90, 60, { type: 'pointerup', pointerId: 7, buttons: 0 }));
    expect(tp.store.isDrawing.value).toBe(true);
    tp.pointer.onWindowPointerUp(pointerEvent(90, 60, { type: 'pointerup', buttons: 0 }));
    expect(tp.store.isDrawing.value).toBe(false);
    expect(actions()).toHaveLength(1);
  });

  it.each([
    ['outside drawing mode', () => applyOverlayMode(tp.ctx, 'preserved')],
    ['in click-through', () => applyOverlayMode(tp.ctx, 'penetration')],
    ['for the middle button', () => undefined],
  ])('a press %s draws nothing', async (_what, before) => {
    before();
    await stroke(PATH, {}, { button: _what === 'for the middle button' ? 1 : 0 });
    expect(actions()).toHaveLength(0);
    expect(tp.store.isDrawing.value).toBe(false);
  });

  it('places numbered stamps in the current colour', async () => {
    tp.store.currentTool.value = 'stamp';
    await stroke([[40, 40]]);
    await stroke([[80, 40]]);
    expect(actions().map((a) => [a.tool, (a as { text?: string }).text])).toEqual([
      ['stamp', '1'],
      ['stamp', '2'],
    ]);
    expect(events('action', 'stamp placed')).toEqual([
      { kind: 'number', label: '1' },
      { kind: 'number', label: '2' },
    ]);
  });
});

describe('a press while the layout settles or the toolbar is raised', () => {
  async function unsettled() {
    applyOverlayMode(tp.ctx, 'hidden');
    applyOverlayMode(tp.ctx, 'drawing');
    await flush();
    expect(tp.page.layoutReady).toBe(false);
  }

  it('is carried out once the layout is ready, with the moves made meanwhile', async () => {
    await unsettled();
    const down = tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown' }));
    for (const [x, y] of PATH.slice(1)) tp.pointer.onPointerMove(pointerEvent(x, y));
    expect(tp.store.isDrawing.value).toBe(false);
    await tp.settled();
    await down;
    expect(tp.store.isDrawing.value).toBe(true);
    tp.pointer.onPointerUp(pointerEvent(160, 130, { type: 'pointerup', buttons: 0 }));
    const xs = actions()[0]!.points.map((p) => p.x);
    expect(Math.max(...xs)).toBeGreaterThanOrEqual(155);
  });

  it('leaves no trace when the button was released before the layout was ready', async () => {
    await unsettled();
    const down = tp.pointer.onPointerDown(pointerEvent(50, 50, { type: 'pointerdown' }));
    tp.pointer.onPointerMove(pointerEvent(80, 60));
    tp.pointer.onPointerUp(pointerEvent(80, 60, { type: 'pointerup', buttons: 0 }));
    await tp.settled();
    await down;
    expect(tp.store.isDrawing.value).toBe(false);
    expect(actions()).toHaveLength(0);
    expect(tp.page.pointerHeld).toBe(false);
  });

  it('never waits for the toolbar: moves before its reply reach the stroke', async () => {
    const reply = deferred<null>();
    core.handle('raise_toolbar', () => reply.promise);
    await stroke(PATH);
    expect(actions()).toHaveLength(1);
    expect(core.calls('raise_toolbar')).toHaveLength(1);
    reply.resolve(null);
  });

  it('a failing raise is logged and the stroke stands', async () => {
    core.handle('raise_toolbar', () => Promise.reject('no toolbar'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await stroke(PATH);
    await flush();
    expect(actions()).toHaveLength(1);
    expect(errors).toHaveBeenCalledWith('Failed to raise toolbar above overlay:', 'no toolbar');
    errors.mockRestore();
  });
});

describe('the right button', () => {
  it.each(['pen', 'select', 'arrow'] as const)(
    'erases while held from %s and gives that tool back on release',
    async (tool) => {
      tp.store.currentTool.value = tool;
      const down = tp.pointer.onPointerDown(
        pointerEvent(50, 50, { type: 'pointerdown', button: 2, buttons: 2 }),
      );
      await down;
      expect(tp.store.currentTool.value).toBe('eraser');
      expect(tp.store.isDrawing.value).toBe(true);
      tp.pointer.onPointerMove(pointerEvent(90, 60, { buttons: 2 }));
      tp.pointer.onPointerUp(pointerEvent(90, 60, { type: 'pointerup', button: 2, buttons: 0 }));
      expect(tp.store.currentTool.value).toBe(tool);
      expect(tp.store.isDrawing.value).toBe(false);
      expect(events('action', 'rmb erase start')).toEqual([{ toolBefore: tool }]);
      expect(events('pointer', 'stroke end')).toEqual([
        { pointerType: 'mouse', button: 2, reason: 'rmb-erase' },
      ]);
    },
  );

  it('does not erase while a text box is open, and a mode change gives the tool back', async () => {
    tp.page.textBoxPos = { x: 10, y: 10 };
    await tp.pointer.onPointerDown(
      pointerEvent(50, 50, { type: 'pointerdown', button: 2, buttons: 2 }),
    );
    expect(tp.store.currentTool.value).toBe('pen');
    tp.page.textBoxPos = null;
    await tp.pointer.onPointerDown(
      pointerEvent(50, 50, { type: 'pointerdown', button: 2, buttons: 2 }),
    );
    expect(tp.store.currentTool.value).toBe('eraser');
    applyOverlayMode(tp.ctx, 'penetration');
    expect(tp.store.currentTool.value).toBe('pen');
    expect(tp.store.isDrawing.value).toBe(false);
  });

  it('two right clicks close together commit the text box; a third within 550 ms does nothing', async () => {
    const committed: number[] = [];
    tp.parts.readTextBox = () => {
      committed.push(tp.time.now);
      return null;
    };
    tp.page.textBoxPos = { x: 10, y: 10 };
    onRightClick(tp.pointer, { clientX: 100, clientY: 100 });
    await tp.advance(300);
    onRightClick(tp.pointer, { clientX: 104, clientY: 103 });
    expect(tp.page.textBoxPos).toBeNull();
    expect(events('action', 'text committed')).toEqual([{ reason: 'double-right-click' }]);

    tp.page.textBoxPos = { x: 10, y: 10 };
    await tp.advance(200);
    onRightClick(tp.pointer, { clientX: 104, clientY: 103 });
    await tp.advance(100);
    onRightClick(tp.pointer, { clientX: 104, clientY: 103 });
    expect(tp.page.textBoxPos).not.toBeNull();
    expect(committed).toHaveLength(1);
  });

  it.each([
    ['too late', 401, 0],
    ['too far', 100, 9],
  ])('two right clicks %s are two single clicks', async (_what, ms, dx) => {
    tp.page.textBoxPos = { x: 10, y: 10 };
    onRightClick(tp.pointer, { clientX: 100, clientY: 100 });
    await tp.advance(ms);
    onRightClick(tp.pointer, { clientX: 100 + dx, clientY: 100 });
    expect(tp.page.textBoxPos).not.toBeNull();
  });
});

describe('a left press over an open text box', () => {
  it('only commits the text, drawing nothing', async () => {
    tp.page.textBoxPos = { x: 10, y: 10 };
    await stroke(PATH);
    expect(tp.page.textBoxPos).toBeNull();
    expect(actions()).toHaveLength(0);
  });
});

describe('Ctrl with the wheel', () => {
  const wheel = (deltaY: number, ctrlKey = true) => {
    const e = { deltaY, ctrlKey, clientX: 5, clientY: 5, preventDefault: vi.fn() };
    onWheel(tp.pointer, e);
    return e;
  };

  it.each([
    // tool, start width, wheel delta, width after, toast
    ['pen', 3.25, 100, 2.51, 'SM'],
    ['pen', 3.25, -100, 4.22, 'ML'],
    ['pen', 9.2, -100, 9.2, 'XXL'],
    ['pen', 1.15, 100, 1.15, 'XXS'],
    ['highlighter', 5.47, 100, 4.22, 'ML'],
    ['text', 3.25, -100, 4.22, 'ML'],
  ] as const)('%s at %s, delta %s: %s with the toast %s', (tool, from, delta, to, label) => {
    tp.store.currentTool.value = tool;
    tp.store.setLineWidth(from);
    const e = wheel(delta);
    expect(tp.store.lineWidth.value).toBe(to);
    expect(tp.toast.state).toMatchObject({ text: label, width: to });
    expect(e.preventDefault).toHaveBeenCalled();
  });

  it('saves the widths once, 250 ms after the last step', async () => {
    wheel(-100);
    wheel(-100);
    await tp.advance(249);
    expect(core.calls('save_line_widths')).toHaveLength(0);
    await tp.advance(1);
    expect(core.calls('save_line_widths')).toEqual([
      { lineWidths: { stroke: 547, highlighter: 325, eraser: 325, text: 325 } },
    ]);
  });

  it('a wheel turn without Ctrl keeps its default and the width', () => {
    const e = wheel(-100, false);
    expect(tp.store.lineWidth.value).toBe(3.25);
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  it('finds the step of a width between steps: the first not below it', () => {
    expect([3.25, 3.0, 0.5, 12].map(widthStepIndex)).toEqual([4, 4, 0, 0]);
  });
});

describe('hover and pointer tracking', () => {
  it('hit tests at most once per frame however many moves arrive', async () => {
    tp.page.dragMode = 'modifier';
    await stroke(PATH);
    const find = vi.spyOn(tp.store, 'findActionAt');
    for (let i = 0; i < 10; i++) {
      tp.pointer.onPointerMove(pointerEvent(90 + i, 70, { buttons: 0, ctrlKey: true }));
    }
    expect(find).not.toHaveBeenCalled();
    await tp.frames(1);
    expect(find).toHaveBeenCalledTimes(1);
    expect(tp.pointer.flags.annotationHovered).toBe(true);
    expect(tp.cursorCss.value).toBe('move');
  });

  it('no hover tracking with dragging off and a drawing tool', async () => {
    await stroke(PATH);
    tp.pointer.onPointerMove(pointerEvent(90, 70, { buttons: 0 }));
    await tp.frames(1);
    expect(tp.pointer.flags.annotationHovered).toBe(false);
  });

  it('window moves clear the toolbar and pin hover and send the screen point once a frame', async () => {
    tp.page.pointerOverToolbar = true;
    tp.page.hoveredPinLabel = 'pin-1';
    emit.mockClear();
    for (let i = 0; i < 5; i++)
      tp.pointer.onWindowPointerMove(pointerEvent(10 + i, 10, { buttons: 0 }));
    expect(tp.page).toMatchObject({ pointerOverToolbar: false, hoveredPinLabel: null });
    await tp.frames(1);
    expect(emitted().filter(([name]) => name === 'overlay-pointer-screen')).toEqual([
      ['overlay-pointer-screen', { x: 14, y: 10 }],
    ]);
  });

  it('seeds the pointer from the core in page pixels at drawing entry', () => {
    expect(tp.pointer.lastClient).toEqual({ x: 10, y: 20 });
    expect(tp.pointer.lastScreen).toEqual({ x: 110, y: 220 });
    expect(tp.page.pointerSeeded).toBe(true);
  });

  it.each(['onPointerMove', 'onWindowPointerMove'] as const)(
    'keeps a %s made while the pointer query is answered over its answer',
    async (handler) => {
      const answer = deferred<{ x: number; y: number; screenX: number; screenY: number }>();
      core.handle('get_overlay_pointer_position', () => answer.promise);
      const seeded = tp.pointer.seedPointerPosition();
      tp.pointer[handler](pointerEvent(300, 40, { buttons: 0 }));
      answer.resolve({ x: 10, y: 20, screenX: 110, screenY: 220 });
      await seeded;
      expect(tp.pointer.lastClient).toEqual({ x: 300, y: 40 });
      expect(tp.pointer.lastScreen).not.toEqual({ x: 110, y: 220 });
    },
  );
});

describe('marquee click or drag', () => {
  it.each([
    ['a 4 px rectangle', { x: 0, y: 0 }, { x: 4, y: 0 }, null, false],
    ['a 6 px rectangle', { x: 0, y: 0 }, { x: 6, y: 0 }, null, true],
    [
      'a 4 px lasso scribble 10 px wide',
      { x: 0, y: 0 },
      { x: 4, y: 0 },
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 4, y: 0 },
      ],
      true,
    ],
    [
      'a lasso within 5 px',
      { x: 0, y: 0 },
      { x: 2, y: 2 },
      [
        { x: 0, y: 0 },
        { x: 5, y: 3 },
        { x: 2, y: 2 },
      ],
      false,
    ],
  ])('%s: drag %s', (_what, start, end, lasso, want) => {
    expect(marqueeIsDrag(start, end, lasso)).toBe(want);
  });
});

describe('double click', () => {
  it('does nothing until the text tool can commit text', () => {
    tp.store.currentTool.value = 'text';
    onDoubleClick(tp.pointer, { button: 0, clientX: 40, clientY: 40 });
    expect(tp.page.textBoxPos).toBeNull();
  });
});
