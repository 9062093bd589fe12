import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred, emit, invoke } from '../../tests/fakeBridge';
import { applyOverlayMode } from './modes';
import { testPage, type TestPage } from './pageTesting';
import { createToolbarActions, type ToolbarCommands } from './toolbarActions';
import { createToolbarPopup, popupAnchorPosition, type ToolbarPopup } from './toolbarPopup';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

const BOUNDS = { left: 0, top: 0, width: 1920, height: 1080 };

let tp: TestPage;
let popup: ToolbarPopup;
let commands: Partial<ToolbarCommands>;
let actions: ReturnType<typeof createToolbarActions>;
let pointerAt = { x: 10, y: 10 };

const snapshots = () =>
  emit.mock.calls.filter(([name]) => name === 'overlay-state-sync').map(([, p]) => p);

/** Commands and events in the order they went out, each as [name, payload]. */
function outgoing(): [string, unknown][] {
  const calls: [number, string, unknown][] = [
    ...invoke.mock.calls.map(
      ([name, args], i) =>
        [invoke.mock.invocationCallOrder[i], name, args] as [number, string, unknown],
    ),
    ...emit.mock.calls.map(
      ([name, payload], i) =>
        [emit.mock.invocationCallOrder[i], `event:${name}`, payload] as [number, string, unknown],
    ),
  ];
  return calls
    .sort((a, b) => a[0] - b[0])
    .map(([, name, args]) => [name, args] as [string, unknown])
    .filter(([name]) => name !== 'append_diagnostic_event');
}

function recorded(): [string, unknown][] {
  return (
    core.calls('append_diagnostic_event') as { event: { message: string; detail: unknown } }[]
  )
    .map((c) => [c.event.message, c.event.detail] as [string, unknown])
    .filter(([m]) => m !== 'overlay mode changed');
}

beforeEach(async () => {
  core.reset();
  emit.mockClear();
  pointerAt = { x: 10, y: 10 };
  for (const name of [
    'raise_toolbar',
    'append_diagnostic_event',
    'set_whiteboard_mode',
    'set_toolbar_popup',
    'set_toolbar_visible',
    'exit_penetration_mode',
    'toggle_penetration_mode',
    'save_line_widths',
  ]) {
    core.handle(name, () => null);
  }
  core.handle('get_overlay_pointer_position', () => ({
    ...pointerAt,
    screenX: pointerAt.x,
    screenY: pointerAt.y,
  }));
  core.handle('get_overlay_monitor_logical_bounds', () => BOUNDS);
  tp = testPage({ viewport: { width: 1920, height: 1080, dpr: 1 } });
  popup = createToolbarPopup(tp.ctx, {
    viewport: () => ({ width: 1920, height: 1080, dpr: 1 }),
    readScaleFactor: async () => 1,
  });
  commands = {
    cyclePenCursorStyle: vi.fn(),
    cycleSelectionModeWithTip: vi.fn(() => true),
    showPenTip: vi.fn(),
    selectAllWithTip: vi.fn(() => 0),
  };
  actions = createToolbarActions(tp.ctx, commands, popup.toggleToolbarPin);
  Object.assign(tp.parts, { zoomStarting: () => false });
  applyOverlayMode(tp.ctx, 'drawing');
  await tp.settled();
  invoke.mockClear();
  emit.mockClear();
});

afterEach(() => tp.dispose());

const popupCalls = () => core.calls('set_toolbar_popup');

describe('popup placement', () => {
  it.each([
    // pointer, panel, bounds, viewport, expected
    ['top-left corner', [10, 10], [320, 234], BOUNDS, null, { left: 12, top: 12 }],
    ['bottom-right corner', [1900, 1060], [320, 234], BOUNDS, null, { left: 1588, top: 834 }],
    ['centred in the middle', [960, 540], [320, 234], BOUNDS, null, { left: 800, top: 423 }],
    [
      'a second monitor adds its origin',
      [100, 100],
      [320, 234],
      { left: 1920, top: 0, width: 1280, height: 720 },
      null,
      { left: 1932, top: 12 },
    ],
    [
      'a monitor too small keeps the top-left margin',
      [50, 50],
      [320, 234],
      { left: 0, top: 0, width: 300, height: 200 },
      null,
      { left: 12, top: 12 },
    ],
    [
      'no bounds: relative to the overlay',
      [1900, 1060],
      [320, 234],
      null,
      { width: 1280, height: 720 },
      { left: 948, top: 474 },
    ],
    [
      'no bounds, no viewport: 1920 x 1080',
      [1900, 1060],
      [320, 234],
      null,
      null,
      { left: 1588, top: 834 },
    ],
  ] as const)('%s', (_, [px, py], [w, h], bounds, viewport, expected) => {
    expect(popupAnchorPosition(px, py, w, h, bounds, viewport)).toEqual(expected);
  });
});

describe('the popup at the pointer', () => {
  it.each([
    [
      { x: 10, y: 10 },
      { x: 12, y: 12 },
    ],
    [
      { x: 1900, y: 1060 },
      { x: 1588, y: 834 },
    ],
  ])('Space with the pointer at %o opens it at %o', async (at, placed) => {
    pointerAt = at;
    popup.togglePopup();
    await tp.advance(0);
    expect(tp.page.showToolbarPopup).toBe(true);
    expect(popupCalls()).toEqual([{ visible: true, ...placed, width: 320, height: 234 }]);
    expect(recorded()).toContainEqual([
      'toolbar popup opened',
      expect.objectContaining({
        panel: { left: placed.x, top: placed.y, width: 320, height: 234 },
      }),
    ]);
    popup.togglePopup();
    expect(tp.page.showToolbarPopup).toBe(false);
    expect(popupCalls().at(-1)).toEqual({ visible: false, x: null, y: null });
  });

  it('a popup closed while it was being placed stays closed', async () => {
    const bounds = deferred<typeof BOUNDS>();
    core.handle('get_overlay_monitor_logical_bounds', () => bounds.promise);
    popup.togglePopup();
    await tp.advance(0);
    popup.togglePopup();
    bounds.resolve(BOUNDS);
    await tp.advance(0);
    expect(popupCalls()).toEqual([{ visible: false, x: null, y: null }]);
  });

  it('with the toolbar pinned, Space does nothing', async () => {
    popup.applyToolbarVisibility('always');
    invoke.mockClear();
    popup.togglePopup();
    await tp.advance(0);
    expect(popupCalls()).toEqual([]);
    expect(tp.page.showToolbarPopup).toBe(false);
  });

  it.each([
    ['always', { visible: true }],
    ['space', { visible: false }],
  ])('switching the setting to %s while drawing shows or hides it at once', (v, sent) => {
    popup.applyToolbarVisibility(v);
    expect(core.calls('set_toolbar_visible')).toEqual([sent]);
  });

  it('zoom hides an open popup, which stays closed after; a pinned toolbar comes back', async () => {
    popup.togglePopup();
    await tp.advance(0);
    popup.hideToolbarForZoom();
    popup.hideToolbarForZoom();
    expect(core.calls('set_toolbar_visible')).toEqual([{ visible: false }]);
    expect(tp.page.showToolbarPopup).toBe(false);
    popup.restoreToolbarAfterZoom();
    expect(core.calls('set_toolbar_visible')).toHaveLength(1);

    popup.applyToolbarVisibility('always');
    invoke.mockClear();
    popup.hideToolbarForZoom();
    popup.restoreToolbarAfterZoom();
    expect(core.calls('set_toolbar_visible')).toEqual([{ visible: false }, { visible: true }]);
  });

  it('pinning while the configuration cannot be saved leaves the toolbar as it was', async () => {
    core.handle('get_config', () => ({ general: { toolbarVisibility: 'space' } }));
    core.handle('save_general', () => {
      throw 'disk full';
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await actions.handleToolbarAction({ type: 'togglePin' });
    expect(tp.page.toolbarVisibility).toBe('space');
    expect(core.calls('set_toolbar_visible')).toEqual([]);
    expect(logged).toHaveBeenCalledWith('Failed to toggle toolbar pin:', 'disk full');
    expect(recorded()).toContainEqual([
      'toolbar pin toggle failed',
      { reason: 'toolbar', error: 'disk full' },
    ]);
    logged.mockRestore();
  });
});

describe('toolbar actions on the overlay', () => {
  it('a colour picked in click-through returns to drawing first, then sets it, then syncs', async () => {
    applyOverlayMode(tp.ctx, 'penetration');
    await tp.advance(0);
    invoke.mockClear();
    emit.mockClear();
    const left = deferred<null>();
    core.handle('exit_penetration_mode', () => left.promise);
    const done = actions.handleToolbarAction({ type: 'selectColor', color: '#34C759' });
    await tp.advance(0);
    expect(tp.store.currentColor.value).not.toBe('#34C759');
    left.resolve(null);
    await done;
    expect(tp.store.currentColor.value).toBe('#34C759');
    expect(recorded()).toEqual([['color selected', { reason: 'toolbar', color: '#34C759' }]]);
    const order = outgoing().map(([name]) => name);
    expect(order[0]).toBe('exit_penetration_mode');
    expect(order.at(-1)).toBe('event:overlay-state-sync');
  });

  it('undo in click-through stays in click-through', async () => {
    applyOverlayMode(tp.ctx, 'penetration');
    invoke.mockClear();
    await actions.handleToolbarAction({ type: 'undo' });
    expect(core.calls('exit_penetration_mode')).toEqual([]);
  });

  it('the pen clicked while current cycles its cursor style instead of selecting it again', async () => {
    tp.store.currentTool.value = 'pen';
    await actions.handleToolbarAction({ type: 'selectTool', tool: 'pen' });
    expect(commands.cyclePenCursorStyle).toHaveBeenCalledWith('toolbar');
    expect(commands.showPenTip).not.toHaveBeenCalled();
    tp.store.currentTool.value = 'rect';
    await actions.handleToolbarAction({ type: 'selectTool', tool: 'pen' });
    expect(tp.store.currentTool.value).toBe('pen');
    expect(commands.showPenTip).toHaveBeenCalledTimes(1);
  });

  it('select all during a marquee does nothing', async () => {
    tp.pointer.flags.marqueeActive = true;
    await actions.handleToolbarAction({ type: 'selectAll' });
    expect(commands.selectAllWithTip).not.toHaveBeenCalled();
    tp.pointer.flags.marqueeActive = false;
    await actions.handleToolbarAction({ type: 'selectAll' });
    expect(commands.selectAllWithTip).toHaveBeenCalledWith('toolbar');
  });

  it('a malformed action is ignored without a record or a snapshot', async () => {
    for (const bad of [null, 'undo', { type: 'fly' }, { type: 'selectColor' }]) {
      await actions.handleToolbarAction(bad);
    }
    expect(recorded()).toEqual([]);
    expect(snapshots()).toEqual([]);
  });
});

describe('snapshots', () => {
  it('one toolbar action sends a fresh snapshot, not a storm', async () => {
    await actions.handleToolbarAction({ type: 'updateLineWidth', width: 5.47 });
    await tp.advance(0);
    const sent = snapshots();
    expect(sent.length).toBeGreaterThanOrEqual(1);
    expect(sent.length).toBeLessThanOrEqual(2);
    expect(sent.at(-1)).toMatchObject({ lineWidth: 5.47, currentTool: 'pen' });
  });

  it('none while the overlay is hidden; the next drawing entry sends one', async () => {
    applyOverlayMode(tp.ctx, 'hidden');
    await tp.advance(0);
    emit.mockClear();
    await actions.handleToolbarAction({ type: 'selectColor', color: '#FF3B30' });
    await tp.advance(0);
    expect(snapshots()).toEqual([]);
    applyOverlayMode(tp.ctx, 'drawing');
    await tp.advance(0);
    expect(snapshots().length).toBeGreaterThanOrEqual(1);
  });
});
