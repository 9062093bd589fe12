import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, emit } from '../../tests/fakeBridge';
import type { DrawingAction } from './engine/model';
import { applyOverlayMode, onClearDrawing } from './modes';
import { pointerEvent, testPage, type TestPage } from './pageTesting';
import type { OverlayMode } from './pageState';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

const emitted = () => emit.mock.calls as unknown as [string, unknown][];

let tp: TestPage;

beforeEach(async () => {
  core.reset();
  emit.mockClear();
  for (const name of ['raise_toolbar', 'append_diagnostic_event', 'set_whiteboard_mode']) {
    core.handle(name, () => null);
  }
  core.handle('save_line_widths', () => null);
  core.handle('get_overlay_pointer_position', () => ({ x: 30, y: 40, screenX: 30, screenY: 40 }));
  tp = testPage();
});

afterEach(() => tp.dispose());

const actions = () => tp.store.tools.records() as DrawingAction[];

async function draw(x = 50) {
  await tp.pointer.onPointerDown(pointerEvent(x, 50, { type: 'pointerdown' }));
  tp.pointer.onPointerMove(pointerEvent(x + 60, 80));
  tp.pointer.onPointerUp(pointerEvent(x + 60, 80, { type: 'pointerup', buttons: 0 }));
}

async function mode(m: OverlayMode) {
  applyOverlayMode(tp.ctx, m);
  if (m === 'drawing') await tp.settled();
}

function sessionEvents() {
  return (
    core.calls('append_diagnostic_event') as {
      event: { category: string; message: string; detail: unknown };
    }[]
  )
    .map((c) => c.event)
    .filter((e) => e.category === 'session' || e.category === 'action')
    .map((e) => [e.message, e.detail]);
}

describe('mode application', () => {
  it.each([
    // mode, active, penetrationMode, preservedMode
    ['drawing', true, false, false],
    ['penetration', false, true, false],
    ['preserved', false, false, true],
    ['hidden', false, false, false],
  ] as const)('%s sets the page flags', async (m, active, penetrationMode, preservedMode) => {
    await mode('drawing');
    await mode(m);
    expect(tp.page).toMatchObject({ active, penetrationMode, preservedMode, lastOverlayMode: m });
  });

  it.each([
    // leaving drawing to, preserveDrawings, drawings after, undo left
    ['hidden', false, 0, false],
    ['preserved', false, 0, false],
    ['hidden', true, 1, true],
    ['preserved', true, 1, true],
    ['penetration', false, 1, true],
  ] as const)(
    'to %s with preserveDrawings %s keeps %s drawing(s)',
    async (m, preserve, left, undo) => {
      tp.page.preserveDrawings = preserve;
      await mode('drawing');
      await draw();
      await mode(m);
      expect(actions()).toHaveLength(left);
      expect(tp.store.canUndo.value).toBe(undo);
    },
  );

  it('a hard reset on leaving is recorded, a kept drawing is not', async () => {
    await mode('drawing');
    await mode('hidden');
    tp.page.preserveDrawings = true;
    await mode('drawing');
    await mode('preserved');
    expect(sessionEvents()).toEqual([
      ['overlay mode changed', { from: 'hidden', to: 'drawing' }],
      ['overlay mode changed', { from: 'drawing', to: 'hidden' }],
      ['canvas hard reset', { reason: 'exit-drawing' }],
      ['overlay mode changed', { from: 'hidden', to: 'drawing' }],
      ['overlay mode changed', { from: 'drawing', to: 'preserved' }],
    ]);
  });

  it.each([
    // leaving to, the box's text committed
    ['preserved', true],
    ['hidden', false],
    ['penetration', false],
  ] as const)('an open text box: %s commits it: %s', async (m, commits) => {
    const read = vi.fn(() => ({ text: 'hello', fontSize: 16 }));
    tp.parts.readTextBox = read;
    await mode('drawing');
    tp.page.textBoxPos = { x: 10, y: 10 };
    await mode(m);
    expect(read).toHaveBeenCalledTimes(commits ? 1 : 0);
    expect(tp.page.textBoxPos).toBeNull();
  });

  it('a text taken out for re-editing goes back unchanged when the box closes without commit', async () => {
    const added: unknown[][] = [];
    const store = tp.store as { addTextAction?: (...args: unknown[]) => void };
    store.addTextAction = (...args) => added.push(args);
    await mode('drawing');
    tp.page.textBoxPos = { x: 10, y: 10 };
    tp.page.editedTextAction = {
      tool: 'text',
      text: 'keep me',
      color: '#007AFF',
      lineWidth: 3.25,
      opacity: 1,
      points: [{ x: 70, y: 80 }],
      fontSize: 30,
    } as DrawingAction;
    await mode('penetration');
    expect(added).toHaveLength(1);
    expect(added[0]!.slice(0, 6)).toEqual(['keep me', 70, 80, undefined, 30, '#007AFF']);
    expect(tp.page.editedTextAction).toBeNull();
  });

  it.each([
    // the previous mode, applies the default entry, keeps the popup
    ['hidden', true],
    ['preserved', true],
    ['penetration', false],
  ] as const)('drawing from %s is a fresh entry: %s', async (from, fresh) => {
    const enterWhiteboard = vi.fn();
    tp.parts.enterWhiteboard = enterWhiteboard;
    const reopen = vi.fn();
    tp.parts.reopenToolbarPopupAtPointer = reopen;
    tp.page.defaultEntryMode = 'whiteboard';
    tp.page.autoRevertToPen = true;
    await mode('drawing');
    await mode(from);
    enterWhiteboard.mockClear();
    tp.store.currentTool.value = 'rect';
    tp.page.showToolbarPopup = true;
    await mode('drawing');
    expect(enterWhiteboard).toHaveBeenCalledTimes(fresh ? 1 : 0);
    expect(tp.store.currentTool.value).toBe(fresh ? 'pen' : 'rect');
    // an unpinned popup closes on a fresh entry; returning from click-through reopens nothing
    expect(tp.page.showToolbarPopup).toBe(!fresh);
    expect(reopen).not.toHaveBeenCalled();
  });

  it('a screen default entry turns the whiteboard off on both sides', async () => {
    tp.page.whiteboardMode = true;
    await mode('drawing');
    expect(tp.page.whiteboardMode).toBe(false);
    expect(core.calls('set_whiteboard_mode')).toEqual([{ active: false }]);
  });

  it('drawing entry waits for the pointer before the cursor and guides show, and sends it', async () => {
    applyOverlayMode(tp.ctx, 'drawing');
    expect(tp.page).toMatchObject({ pointerSeeded: false, layoutReady: false });
    await tp.settled();
    expect(tp.page.pointerSeeded).toBe(true);
    expect(tp.pointer.lastClient).toEqual({ x: 30, y: 40 });
    expect(emitted()).toContainEqual(['overlay-pointer-screen', { x: 30, y: 40 }]);
  });

  it('leaving flushes a waiting width save and clears the toolbar flags', async () => {
    await mode('drawing');
    tp.store.setLineWidth(9.2);
    tp.widthSave.schedule();
    Object.assign(tp.page, {
      pointerOverToolbar: true,
      toolbarDragging: true,
      showToolbarPopup: true,
    });
    await mode('hidden');
    expect(core.calls('save_line_widths')).toHaveLength(1);
    expect(tp.page).toMatchObject({
      pointerOverToolbar: false,
      toolbarDragging: false,
      showToolbarPopup: false,
    });
  });

  it('sends the state snapshot in drawing and click-through only', async () => {
    await mode('drawing');
    await mode('penetration');
    await mode('hidden');
    await mode('preserved');
    const syncs = emitted().filter(([name]) => name === 'overlay-state-sync');
    expect(syncs.length).toBeGreaterThanOrEqual(2);
    expect(syncs.at(-1)![1]).toMatchObject({ penetrationMode: true, currentTool: 'pen' });
    emit.mockClear();
    tp.store.currentColor.value = '#000000';
    await Promise.resolve();
    expect(emitted().filter(([name]) => name === 'overlay-state-sync')).toHaveLength(0);
  });
});

describe('clear-drawing', () => {
  it('true clears as one undo step, anything else throws the history away', async () => {
    await mode('drawing');
    await draw(20);
    await draw(120);
    onClearDrawing(tp.ctx, true);
    expect(actions()).toHaveLength(0);
    expect(tp.store.canUndo.value).toBe(true);
    expect(tp.store.tools.undoEntries()).toMatchObject([{ type: 'clear' }]);

    await draw(20);
    onClearDrawing(tp.ctx, null);
    expect(actions()).toHaveLength(0);
    expect(tp.store.canUndo.value).toBe(false);
  });

  it('a stroke in progress is kept by a clear, dropped by a hard reset', async () => {
    await mode('drawing');
    await tp.pointer.onPointerDown(pointerEvent(20, 20, { type: 'pointerdown' }));
    tp.pointer.onPointerMove(pointerEvent(90, 40));
    onClearDrawing(tp.ctx, true);
    // finished first, then cleared with the rest: undo would bring it back
    expect(tp.store.tools.undoEntries()).toMatchObject([
      { type: 'clear', actions: [{ tool: 'pen' }] },
    ]);
    await tp.pointer.onPointerDown(pointerEvent(20, 20, { type: 'pointerdown' }));
    tp.pointer.onPointerMove(pointerEvent(90, 40));
    onClearDrawing(tp.ctx, false);
    expect(tp.store.isDrawing.value).toBe(false);
    expect(tp.store.canUndo.value).toBe(false);
  });
});
