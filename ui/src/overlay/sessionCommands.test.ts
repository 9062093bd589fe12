import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, invoke } from '../../tests/fakeBridge';
import type { DrawingAction } from './engine/model';
import { applyOverlayMode } from './modes';
import { flush, pointerEvent, testPage, type TestPage } from './pageTesting';
import { SCREEN_GRAB_FRAMES, SCREEN_GRAB_SETTLE_MS } from './sessionCommands';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

let tp: TestPage;
let captureActive = false;
let grabbing: boolean[] = [];

beforeEach(async () => {
  core.reset();
  captureActive = false;
  grabbing = [];
  for (const name of [
    'raise_toolbar',
    'append_diagnostic_event',
    'set_whiteboard_mode',
    'exit_drawing',
    'toggle_penetration_mode',
    'copy_whiteboard',
  ])
    core.handle(name, () => null);
  core.handle('copy_screen', () => {
    grabbing.push(tp.page.screenGrabActive);
    return null;
  });
  core.handle('get_overlay_pointer_position', () => ({ x: 0, y: 0, screenX: 0, screenY: 0 }));
  tp = testPage({ captureActive: () => captureActive });
  applyOverlayMode(tp.ctx, 'drawing');
  await tp.settled();
});

afterEach(() => tp.dispose());

const records = () => tp.store.tools.records() as DrawingAction[];

function down(key: string, init: KeyboardEventInit = {}) {
  const e = new KeyboardEvent('keydown', { key, cancelable: true, ...init });
  tp.parts.onKeyDown?.(e);
  return e;
}
const up = (key: string) => tp.parts.onKeyUp?.(new KeyboardEvent('keyup', { key }));
const ctrl = (key: string) => down(key, { ctrlKey: true });

async function draw(x: number, init: { ctrlKey?: boolean } = {}) {
  await tp.pointer.onPointerDown(pointerEvent(x, 40, { type: 'pointerdown', ...init }));
  tp.pointer.onPointerMove(pointerEvent(x + 50, 90, init));
  tp.pointer.onPointerUp(pointerEvent(x + 50, 90, { type: 'pointerup', buttons: 0, ...init }));
}

/** Lets a screen copy run through its render, its frames and the pause before the grab. */
async function settleCopy() {
  await tp.frames(SCREEN_GRAB_FRAMES + 1);
  await tp.advance(SCREEN_GRAB_SETTLE_MS + 8);
  await flush();
}

function events(message: string) {
  return (
    core.calls('append_diagnostic_event') as { event: { message: string; detail: unknown } }[]
  )
    .map((c) => c.event)
    .filter((e) => e.message === message)
    .map((e) => e.detail);
}

describe('copy and paste from the keys', () => {
  it('Ctrl held from a Ctrl-drag rectangle copies nothing; Ctrl pressed afresh copies', async () => {
    tp.store.currentTool.value = 'pen';
    down('Control', { ctrlKey: true });
    await draw(20, { ctrlKey: true });
    expect(records()[0]?.tool).toBe('rect');
    ctrl('c');
    await settleCopy();
    expect(core.calls('copy_screen')).toEqual([]);
    up('Control');
    down('Control', { ctrlKey: true });
    ctrl('c');
    await settleCopy();
    expect(core.calls('copy_screen')).toHaveLength(1);
  });

  it('Ctrl+C copies the selection without a native command; Ctrl+V pastes it again, offset', async () => {
    await draw(20);
    await draw(120);
    tp.store.setSelection(records());
    down('Control', { ctrlKey: true });
    ctrl('c');
    expect(tp.toast.state.text).toBe('Copied 2 object(s)');
    ctrl('v');
    expect(tp.toast.state.text).toBe('Pasted 2 object(s)');
    ctrl('v');
    await settleCopy();
    expect(core.calls('copy_screen')).toEqual([]);
    const xs = records().map((a) => a.points[0]?.x);
    expect(xs).toEqual([20, 120, 32, 132, 44, 144]);
    expect(tp.store.currentTool.value).toBe('select');
    expect(tp.store.selectedActions.value).toEqual(records().slice(4));
  });

  it('Ctrl+C with nothing selected grabs the screen once, with toast and cursor gone', async () => {
    down('Control', { ctrlKey: true });
    ctrl('c');
    expect(tp.page.screenGrabActive).toBe(true);
    // Keys wait while the grab runs; the toolbar's copy meets the busy flag.
    ctrl('c');
    void tp.session.copyScreen('toolbar');
    await settleCopy();
    expect(grabbing).toEqual([true]);
    expect(tp.page.screenGrabActive).toBe(false);
    expect(tp.toast.state.text).toBe('Copied to clipboard');
    expect(events('copyScreen skipped')).toEqual([{ reason: 'toolbar', cause: 'already-copying' }]);
  });

  it('the screen is read only after the frames and the pause, never before', async () => {
    down('Control', { ctrlKey: true });
    ctrl('c');
    await tp.frames(SCREEN_GRAB_FRAMES);
    await tp.advance(SCREEN_GRAB_SETTLE_MS - 8);
    expect(core.calls('copy_screen')).toEqual([]);
    await settleCopy();
    expect(core.calls('copy_screen')).toHaveLength(1);
  });

  it('a failed screen copy says so and frees the next copy', async () => {
    core.handle('copy_screen', () => {
      throw 'Screen copy is not available';
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    void tp.session.copyScreen('toolbar');
    await settleCopy();
    expect(tp.toast.state.text).toBe('Copy failed');
    expect(errors).toHaveBeenCalledWith('Copy screen failed:', 'Screen copy is not available');
    expect(tp.page.copyInProgress).toBe(false);
    errors.mockRestore();
  });

  it('paste with nothing copied does nothing and shows no tip', () => {
    down('Control', { ctrlKey: true });
    ctrl('v');
    expect(records()).toEqual([]);
    expect(tp.toast.state.text).toBe('');
  });

  it('keys are ignored while a region capture is up', () => {
    captureActive = true;
    down('w');
    expect(tp.page.whiteboardMode).toBe(false);
  });
});

describe('the whiteboard and the way out', () => {
  it('W clears the drawing with preserve off; Escape leaves, a second Escape exits drawing', async () => {
    tp.page.whiteboardPreserveDrawings = false;
    await draw(20);
    tp.store.currentTool.value = 'rect';
    invoke.mockClear();
    down('w');
    await flush();
    expect(tp.page.whiteboardMode).toBe(true);
    expect(records()).toEqual([]);
    expect(tp.store.currentTool.value).toBe('pen');
    expect(core.calls('set_whiteboard_mode')).toEqual([{ active: true }]);
    expect(tp.toast.state.text).toBe('Whiteboard is ready');
    await draw(60);
    down('Escape');
    expect(tp.page.whiteboardMode).toBe(false);
    expect(records()).toEqual([]);
    expect(tp.toast.state.text).toBe('Exited whiteboard mode');
    expect(core.calls('exit_drawing')).toEqual([]);
    down('Escape');
    expect(core.calls('exit_drawing')).toHaveLength(1);
  });

  it('the default entry with preserveDrawings on keeps existing drawings', async () => {
    tp.page.whiteboardPreserveDrawings = false;
    tp.page.preserveDrawings = true;
    await draw(20);
    await tp.session.enterWhiteboard({ fromDefaultEntry: true });
    expect(records()).toHaveLength(1);
    expect(tp.page.whiteboardMode).toBe(true);
  });

  it('Escape with a selection clears it first, as an undoable step', async () => {
    await draw(20);
    tp.store.currentTool.value = 'select';
    tp.store.setSelection(records());
    down('Escape');
    expect(tp.store.selectedActions.value).toEqual([]);
    expect(core.calls('exit_drawing')).toEqual([]);
    tp.store.undo();
    expect(tp.store.selectedActions.value).toHaveLength(1);
  });

  it('the copy button on an empty whiteboard is skipped without a tip', async () => {
    await tp.session.enterWhiteboard();
    tp.toast.dispose();
    tp.session.copyButton('toolbar');
    await flush();
    expect(core.calls('copy_whiteboard')).toEqual([]);
    expect(tp.toast.state.text).toBe('');
    expect(events('copyWhiteboard skipped')).toEqual([
      { reason: 'toolbar', cause: 'empty-canvas' },
    ]);
  });

  it('Ctrl+C in the whiteboard with nothing selected copies the whiteboard image', async () => {
    await tp.session.enterWhiteboard();
    await draw(20);
    down('Control', { ctrlKey: true });
    ctrl('c');
    await flush();
    const [args] = core.calls('copy_whiteboard') as { dataUrl: string }[];
    expect(args?.dataUrl).toMatch(/^data:image\/png;base64,/);
    expect(core.calls('copy_screen')).toEqual([]);
  });

  it('X does nothing in the whiteboard and toggles click-through outside it', async () => {
    await tp.session.enterWhiteboard();
    down('x');
    expect(core.calls('toggle_penetration_mode')).toEqual([]);
    tp.session.exitWhiteboard();
    down('x');
    expect(core.calls('toggle_penetration_mode')).toHaveLength(1);
  });

  it('while the popup is open the editing keys are dead and the tool keys still work', async () => {
    await draw(20);
    tp.store.setSelection(records());
    tp.page.showToolbarPopup = true;
    invoke.mockClear();
    for (const key of ['ArrowLeft', 'Delete', 'Escape']) down(key);
    ctrl('z');
    expect(records()).toHaveLength(1);
    expect(records()[0]?.points[0]?.x).toBe(20);
    expect(tp.store.selectedActions.value).toHaveLength(1);
    down('3');
    expect(tp.store.currentTool.value).toBe('arrow');
  });

  it('exit commits an open text box before asking the core to end drawing', () => {
    tp.page.textBoxPos = { x: 10, y: 10 };
    tp.parts.readTextBox = () => ({ text: 'kept', fontSize: 16 });
    tp.session.exitDrawing('toolbar');
    expect(records().map((a) => a.tool)).toEqual(['text']);
    expect(tp.page.textBoxPos).toBeNull();
    expect(core.calls('exit_drawing')).toHaveLength(1);
  });
});
