import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, h, nextTick, reactive } from 'vue';
import { core } from '../fakeBridge';
import ToolToolbar from '../../src/toolbar/ToolToolbar.vue';
import { normalizeTextOutline, PALETTE } from '../../src/shared/toolModel';
import { createToolbarState } from '../../src/toolbar/toolbarPage';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

type Emitted = [string, unknown][];

function mountPanel(overrides: Record<string, unknown> = {}) {
  const emitted: Emitted = [];
  const props = reactive({
    pinned: true,
    standaloneWindow: true,
    currentTool: 'pen',
    selectionMode: 'rect',
    currentColor: '#FFCC02',
    lineWidth: 3.25,
    textOutline: normalizeTextOutline(undefined),
    whiteboardMode: false,
    penetrationMode: false,
    canUndo: false,
    canRedo: false,
    canClear: false,
    zoomActive: false,
    clearShortcut: '',
    zoomShortcut: '',
    colors: [...PALETTE],
    pointerX: 0,
    pointerY: 0,
    ...overrides,
  });
  const listeners = Object.fromEntries(
    [
      'selectTool',
      'selectColor',
      'reorderColors',
      'updateLineWidth',
      'panelHover',
      'panelDrag',
      'clearAll',
    ].map((name) => [
      `on${name[0]?.toUpperCase()}${name.slice(1)}`,
      (payload: unknown) => emitted.push([name, payload]),
    ]),
  );
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp({ render: () => h(ToolToolbar, { ...props, ...listeners }) });
  app.mount(host);
  return {
    host,
    props,
    emitted,
    unmount: () => {
      app.unmount();
      host.remove();
    },
  };
}

/** Lays the swatches out 30 px apart on one row, as the browser would. */
function layOutSwatches(host: HTMLElement): HTMLElement[] {
  const swatches = [...host.querySelectorAll<HTMLElement>('[data-swatch]')];
  const rect = (left: number, width: number) =>
    ({
      left,
      top: 0,
      width,
      height: 28,
      right: left + width,
      bottom: 28,
      x: left,
      y: 0,
    }) as DOMRect;
  const row = host.querySelector<HTMLElement>('.tt-swatches') as HTMLElement;
  row.getBoundingClientRect = () => rect(0, 300);
  swatches.forEach((el, i) => {
    el.getBoundingClientRect = () => rect(i * 30, 28);
  });
  return swatches;
}

function pointer(type: string, x: number, target: EventTarget = window) {
  const event = new PointerEvent(type, {
    clientX: x,
    clientY: 14,
    pointerId: 1,
    button: 0,
    bubbles: true,
  });
  target.dispatchEvent(event);
}

let panel: ReturnType<typeof mountPanel>;

beforeEach(async () => {
  core.reset();
  for (const name of ['set_size', 'scale_factor', 'inner_size', 'outer_position', 'set_position']) {
    core.handle(`shell.window.${name}`, () =>
      name === 'scale_factor'
        ? 1
        : name.endsWith('size') || name.endsWith('position')
          ? { x: 0, y: 0, width: 320, height: 234 }
          : null,
    );
  }
  core.handle('get_overlay_monitor_logical_bounds', () => null);
  panel = mountPanel();
  await nextTick();
});

afterEach(() => panel.unmount());

const ofKind = (kind: string) => panel.emitted.filter(([name]) => name === kind).map(([, p]) => p);

describe('colour reordering', () => {
  it('a press released without moving picks the colour', async () => {
    const [, second] = layOutSwatches(panel.host) as [HTMLElement, HTMLElement];
    pointer('pointerdown', 44, second);
    pointer('pointerup', 45);
    second.click();
    expect(ofKind('selectColor')).toEqual([PALETTE[1]]);
    expect(ofKind('reorderColors')).toEqual([]);
  });

  it('dragging the first swatch onto the third reorders and does not pick', async () => {
    const [first] = layOutSwatches(panel.host) as [HTMLElement];
    pointer('pointerdown', 14, first);
    pointer('pointermove', 20);
    await nextTick();
    expect(first.classList.contains('origin')).toBe(true);
    pointer('pointermove', 72);
    pointer('pointerup', 74);
    first.click();
    expect(ofKind('reorderColors')).toEqual([
      [PALETTE[1], PALETTE[2], PALETTE[0], ...PALETTE.slice(3)],
    ]);
    expect(ofKind('selectColor')).toEqual([]);
    await frame();
    // The swallowed click was only the drag's own.
    first.click();
    expect(ofKind('selectColor')).toHaveLength(1);
  });

  it('a drag let go back where it started emits nothing', async () => {
    const [, second] = layOutSwatches(panel.host) as [HTMLElement, HTMLElement];
    pointer('pointerdown', 44, second);
    pointer('pointermove', 100);
    pointer('pointermove', 46);
    pointer('pointerup', 46);
    expect(ofKind('reorderColors')).toEqual([]);
  });

  it('a move under 4 px is still a click', async () => {
    const [first] = layOutSwatches(panel.host) as [HTMLElement];
    pointer('pointerdown', 14, first);
    pointer('pointermove', 17);
    pointer('pointerup', 17);
    first.click();
    expect(ofKind('selectColor')).toEqual([PALETTE[0]]);
  });
});

describe('panel texts and hover', () => {
  it('the clear button reads "Clear all" alone without a shortcut, with it otherwise', async () => {
    const clear = () => panel.host.querySelector('[data-action="clear"]')?.getAttribute('title');
    expect(clear()).toBe('Clear all');
    panel.props.clearShortcut = 'Ctrl+Shift+C';
    await nextTick();
    expect(clear()).toBe('Clear all (Ctrl+Shift+C)');
  });

  it('a pointer the toolbar has not seen yet is not over its panel', async () => {
    const { pointer } = createToolbarState();
    const fresh = mountPanel({ pointerX: pointer.x, pointerY: pointer.y });
    const panelEl = fresh.host.querySelector('.tt-panel') as HTMLElement;
    panelEl.getBoundingClientRect = () =>
      ({ left: 0, top: 0, right: 60, bottom: 300, width: 60, height: 300, x: 0, y: 0 }) as DOMRect;
    fresh.props.pinned = false;
    await nextTick();
    await frame();
    expect(fresh.emitted.filter(([name]) => name === 'panelHover').map(([, v]) => v)).not.toContain(
      true,
    );
    fresh.props.pointerX = 30;
    fresh.props.pointerY = 100;
    await nextTick();
    expect(fresh.emitted.filter(([name]) => name === 'panelHover').map(([, v]) => v)).toContain(
      true,
    );
    fresh.unmount();
  });

  it('hover is reported only when it changes', async () => {
    const surface = panel.host.querySelector('.tt-panel') as HTMLElement;
    for (const type of ['pointerenter', 'pointerenter', 'pointerleave', 'pointerleave']) {
      surface.dispatchEvent(new PointerEvent(type));
    }
    expect(ofKind('panelHover')).toEqual([true, false]);
  });

  it('the width whose value is current is the active one', async () => {
    const active = () =>
      [...panel.host.querySelectorAll<HTMLElement>('.tt-width.active')].map(
        (el) => el.dataset.width,
      );
    expect(active()).toEqual(['3.25']);
    panel.props.lineWidth = 9.2;
    await nextTick();
    expect(active()).toEqual(['9.2']);
  });
});
