import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OverlayPage } from '../src/overlay/overlayPage';
import { EVENT_TABLE } from '../src/overlay/listeners';
import { core, listen } from './fakeBridge';
import { componentOf, mountApp, settle } from './mountApp';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

let mounted: Awaited<ReturnType<typeof mountApp>> | undefined;
let general: Record<string, unknown>;

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  general = { guideLines: true, lineWidths: { stroke: 920 }, theme: 'light' };
  core.handle('capture_is_active', () => false);
  core.handle('get_config', () => ({ general }));
  for (const name of [
    'append_diagnostic_event',
    'apply_app_theme',
    'set_whiteboard_mode',
    'raise_toolbar',
    'get_overlay_pointer_position',
  ]) {
    core.handle(name, () => null);
  }
});

afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

async function mountOverlay() {
  mounted = await mountApp('');
  await settle();
  const root = mounted.host.querySelector<HTMLElement>('.drawing-overlay')!;
  const overlay = componentOf(root).exposed!.overlay as OverlayPage;
  return { root, overlay };
}

async function send(name: string, payload?: unknown) {
  core.send(name, payload);
  await vi.advanceTimersByTimeAsync(0);
}

describe('overlay page set-up', () => {
  it('reads the configuration, then follows its events in order', async () => {
    const { overlay } = await mountOverlay();
    expect(overlay.page).toMatchObject({ guideLines: true, theme: 'light' });
    expect(overlay.store.lineWidths.value.stroke).toBe(9.2);
    expect(document.documentElement.dataset.theme).toBe('light');
    const order = listen.mock.calls.map(([name]) => name).filter((n) => !n.startsWith('capture-s'));
    expect(order).toEqual([
      'capture-ended', // the capture state of the page shell
      'capture-frame-shown',
      'overlay-geometry-changed',
      ...EVENT_TABLE.map(([name]) => name),
    ]);
    const getConfig = core.calls('get_config');
    expect(getConfig).toHaveLength(1);
  });

  it('a failing configuration read leaves the defaults and is logged', async () => {
    core.handle('get_config', () => Promise.reject('broken'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { overlay } = await mountOverlay();
    expect(overlay.page.guideLines).toBe(false);
    expect(errors).toHaveBeenCalledWith('Failed to get initial config:', 'broken');
    expect(core.listenerCount('overlay-mode-changed')).toBe(1);
    errors.mockRestore();
  });

  it('takes pointer input only in drawing mode', async () => {
    const { root, overlay } = await mountOverlay();
    expect(root.style.pointerEvents).toBe('none');
    await send('overlay-mode-changed', 'drawing');
    expect(root.style.pointerEvents).toBe('auto');
    expect(overlay.page.active).toBe(true);
    await send('overlay-mode-changed', 'penetration');
    expect(root.style.pointerEvents).toBe('none');
    await send('overlay-mode-changed', 'nonsense');
    expect(overlay.page.lastOverlayMode).toBe('penetration');
  });

  it('a later configuration change keeps the page widths', async () => {
    const { overlay } = await mountOverlay();
    await send('config-changed', { general: { lineWidths: { stroke: 115 }, guideLines: false } });
    expect(overlay.store.lineWidths.value.stroke).toBe(9.2);
    expect(overlay.page.guideLines).toBe(false);
    await send('config-changed', null);
    expect(overlay.page.theme).toBe('dark');
  });

  it.each([
    // events in order, the flags afterwards
    [[['toolbar-panel-hover', true]], { pointerOverToolbar: true, toolbarDragging: false }],
    [
      [
        ['toolbar-dragging', true],
        ['toolbar-panel-hover', false],
      ],
      { pointerOverToolbar: true, toolbarDragging: true },
    ],
    [
      [
        ['toolbar-dragging', true],
        ['toolbar-window-closed', null],
      ],
      { pointerOverToolbar: false, toolbarDragging: false, showToolbarPopup: false },
    ],
    [
      [
        ['pin-pointer-hover', { label: 'pin-1', hovered: true }],
        ['pin-pointer-hover', { label: 'pin-2', hovered: false }],
      ],
      { hoveredPinLabel: 'pin-1' },
    ],
    [
      [
        ['pin-pointer-hover', { label: 'pin-1', hovered: true }],
        ['pin-pointer-hover', { label: 'pin-1', hovered: false }],
      ],
      { hoveredPinLabel: null },
    ],
    [[['capture-ended', null]], { screenGrabActive: false }],
  ] as const)('events %j leave %o', async (sequence, want) => {
    const { overlay } = await mountOverlay();
    overlay.page.screenGrabActive = true;
    for (const [name, payload] of sequence) await send(name, payload);
    expect(overlay.page).toMatchObject(want);
  });

  it('follows the pointer over the whole window only while drawing or click-through', async () => {
    const { overlay } = await mountOverlay();
    overlay.page.hoveredPinLabel = 'pin-1';
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 5, clientY: 5 }));
    expect(overlay.page.hoveredPinLabel).toBe('pin-1');
    await send('overlay-mode-changed', 'penetration');
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 5, clientY: 5 }));
    expect(overlay.page.hoveredPinLabel).toBeNull();
  });

  it('tear-down unsubscribes every event and drops the store', async () => {
    const { overlay } = await mountOverlay();
    const destroy = vi.spyOn(overlay.store, 'destroy');
    mounted!.unmount();
    mounted = undefined;
    for (const [name] of EVENT_TABLE) expect(core.listenerCount(name)).toBe(0);
    expect(core.listenerCount('overlay-geometry-changed')).toBe(0);
    expect(destroy).toHaveBeenCalledTimes(1);
  });
});
