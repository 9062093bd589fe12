import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred, emit, invoke, listen } from '../fakeBridge';
import {
  applyOverlayStateSync,
  closeToolbarPopup,
  createToolbarState,
  onPanelEvent,
  saveColorOrder,
  setupToolbarPage,
  type ToolbarState,
} from '../../src/toolbar/toolbarPage';
import { PALETTE } from '../../src/shared/toolModel';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

/** Commands and events in the order they went out: commands by name, events as "event:name". */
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
  return calls.sort((a, b) => a[0] - b[0]).map(([, name, args]) => [name, args]);
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

let state: ToolbarState;

beforeEach(() => {
  core.reset();
  emit.mockClear();
  state = createToolbarState();
  for (const name of [
    'suppress_penetration',
    'set_toolbar_popup',
    'toggle_zoom',
    'toggle_penetration_mode',
    'apply_app_theme',
    'save_general',
    'append_diagnostic_event',
  ]) {
    core.handle(name, () => null);
  }
});

describe('what the toolbar sends, in order', () => {
  it('closing the popup ends a drag, hides the window, then tells the overlay', () => {
    closeToolbarPopup();
    expect(outgoing()).toEqual([
      ['event:toolbar-dragging', false],
      ['set_toolbar_popup', { visible: false, x: null, y: null }],
      ['event:toolbar-window-closed', undefined],
    ]);
  });

  it('a panel drag first holds click-through off for 1.6 s', () => {
    onPanelEvent(state, ['panelDrag', true]);
    onPanelEvent(state, ['panelDrag', false]);
    expect(outgoing()).toEqual([
      ['suppress_penetration', { durationMs: 1600 }],
      ['event:toolbar-dragging', true],
      ['event:toolbar-dragging', false],
    ]);
  });

  it.each([
    [['selectTool', 'rect'], { type: 'selectTool', tool: 'rect' }],
    [['selectColor', '#34C759'], { type: 'selectColor', color: '#34C759' }],
    [['updateLineWidth', 7.09], { type: 'updateLineWidth', width: 7.09 }],
    [['undo'], { type: 'undo' }],
    [['clearAll'], { type: 'clearAll' }],
    [['togglePin'], { type: 'togglePin' }],
    [['exitDrawing'], { type: 'exitDrawing' }],
  ] as const)('the panel event %j becomes the action %j', (event, action) => {
    onPanelEvent(state, event as never);
    expect(outgoing()).toEqual([['event:toolbar-action', action]]);
  });

  it('click-through is toggled natively, except in the whiteboard', () => {
    onPanelEvent(state, ['togglePenetration']);
    state.whiteboardMode = true;
    onPanelEvent(state, ['togglePenetration']);
    expect(outgoing()).toEqual([['toggle_penetration_mode', {}]]);
  });

  it('the zoom button closes an unpinned popup before zooming', () => {
    onPanelEvent(state, ['toggleZoom']);
    expect(outgoing().map(([name]) => name)).toEqual([
      'event:toolbar-dragging',
      'set_toolbar_popup',
      'event:toolbar-window-closed',
      'toggle_zoom',
    ]);
    emit.mockClear();
    invoke.mockClear();
    state.toolbarVisibility = 'always';
    onPanelEvent(state, ['toggleZoom']);
    expect(outgoing().map(([name]) => name)).toEqual(['toggle_zoom']);
  });
});

describe('the mirror', () => {
  it('shows its own defaults until the first snapshot, then exactly what it says', () => {
    expect(state).toMatchObject({ currentTool: 'pen', currentColor: '#FFCC02', lineWidth: 3.25 });
    applyOverlayStateSync(state, {
      currentTool: 'text',
      currentColor: '#007AFF',
      lineWidth: 5.47,
      textOutline: { enabled: true, colorMode: 'fixed', color: '#000000', width: 40 },
      whiteboardMode: true,
      penetrationMode: false,
      canUndo: true,
      canRedo: false,
      canClear: true,
    });
    expect(state).toMatchObject({
      currentTool: 'text',
      currentColor: '#007AFF',
      lineWidth: 5.47,
      textOutline: { enabled: true, colorMode: 'fixed', color: '#000000', width: 12 },
      whiteboardMode: true,
      canUndo: true,
      canClear: true,
      selectionMode: 'rect',
      zoomActive: false,
    });
  });

  it('a snapshot sends nothing back, so the two pages cannot start a storm', () => {
    for (let i = 0; i < 5; i++)
      applyOverlayStateSync(state, { currentTool: 'pen', lineWidth: 1.15 });
    expect(outgoing()).toEqual([]);
  });
});

describe('set-up', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reads the config, subscribes in order, then asks the overlay for its state', async () => {
    core.handle('get_config', () => ({
      general: { toolbarVisibility: 'space', theme: 'light', colorOrder: ['#000000'] },
      shortcuts: { clearDrawing: 'Ctrl+Shift+C', zoom: 'Alt+Z' },
    }));
    const sync = vi.fn();
    const page = setupToolbarPage(state, {
      syncWindowSize: sync,
      probeScreenPoint: () => undefined,
      nextRender: async () => undefined,
      onKeyDown: () => undefined,
    });
    await page.ready;
    expect(listen.mock.calls.map(([name]) => name)).toEqual([
      'toolbar-window-positioned',
      'overlay-state-sync',
      'config-changed',
      'overlay-pointer-screen',
      'overlay-mode-changed',
    ]);
    expect(emit.mock.calls.at(-1)?.[0]).toBe('overlay-state-request');
    expect(sync).toHaveBeenCalledTimes(1);
    expect(state).toMatchObject({
      clearShortcut: 'Ctrl+Shift+C',
      zoomShortcut: 'Alt+Z',
      theme: 'light',
    });
    expect(state.colorOrder[0]).toBe('#000000');

    core.send('overlay-mode-changed', 'preserved');
    expect(state.bodyVisible).toBe(false);
    core.send('overlay-mode-changed', 'penetration');
    expect(state).toMatchObject({ bodyVisible: true, penetrationMode: true });
    page.teardown();
  });

  it('a press suppresses click-through before anything else; a release ends the drag, then says so', async () => {
    core.handle('get_config', () => ({ general: {} }));
    const page = setupToolbarPage(state, {
      syncWindowSize: () => undefined,
      probeScreenPoint: () => undefined,
      nextRender: async () => undefined,
      onKeyDown: () => undefined,
    });
    await page.ready;
    invoke.mockClear();
    emit.mockClear();
    window.dispatchEvent(new Event('pointerdown'));
    window.dispatchEvent(new Event('pointerup'));
    expect(outgoing()).toEqual([
      ['suppress_penetration', { durationMs: 1200 }],
      ['event:toolbar-dragging', false],
      ['event:toolbar-pointer-up', undefined],
    ]);
    page.teardown();
    invoke.mockClear();
    emit.mockClear();
    window.dispatchEvent(new Event('pointerdown'));
    window.dispatchEvent(new Event('pointerup'));
    expect(outgoing()).toEqual([]);
  });
});

describe('colour order', () => {
  it('the default order is stored as an empty list', async () => {
    state.colorOrder = [...PALETTE].reverse();
    core.handle('get_config', () => ({ general: { toolbarVisibility: 'space' } }));
    await saveColorOrder(state, [...PALETTE]);
    expect(core.calls('save_general')).toEqual([
      { general: { toolbarVisibility: 'space', colorOrder: [] } },
    ]);
    expect(state.colorOrder).toEqual([...PALETTE]);
  });

  it('a reply without a general block gets the minimal one', async () => {
    core.handle('get_config', () => ({}));
    const order = [PALETTE[1], PALETTE[0], ...PALETTE.slice(2)] as string[];
    await saveColorOrder(state, order);
    expect(core.calls('save_general')).toEqual([
      {
        general: {
          dragMode: 'off',
          preserveDrawings: false,
          whiteboardPreserveDrawings: true,
          angleSnapStep: 15,
          colorOrder: order,
        },
      },
    ]);
  });

  it('shows the new order at once and the old one again when the save fails', async () => {
    const reply = deferred<unknown>();
    core.handle('get_config', () => reply.promise);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const order = [PALETTE[2], PALETTE[0], PALETTE[1], ...PALETTE.slice(3)] as string[];
    const saving = saveColorOrder(state, order);
    expect(state.colorOrder).toEqual(order);
    reply.reject('config unreadable');
    await saving;
    await flush();
    expect(state.colorOrder).toEqual([...PALETTE]);
    expect(logged).toHaveBeenCalledWith('Failed to save color order:', 'config unreadable');
  });
});
