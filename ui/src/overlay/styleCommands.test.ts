import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred, invoke } from '../../tests/fakeBridge';
import type { DrawingAction } from './engine/model';
import { applyOverlayMode } from './modes';
import { flush, pointerEvent, testPage, type TestPage } from './pageTesting';
import type { ToolId } from '../shared/toolModel';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

let tp: TestPage;
let stored: Record<string, unknown>;

beforeEach(async () => {
  core.reset();
  for (const name of ['raise_toolbar', 'append_diagnostic_event', 'set_whiteboard_mode'])
    core.handle(name, () => null);
  core.handle('get_overlay_pointer_position', () => ({ x: 0, y: 0, screenX: 0, screenY: 0 }));
  stored = { eraserMode: 'stroke', penCursorStyle: 'pen', selectionMode: 'rect' };
  core.handle('get_config', () => ({ general: { ...stored } }));
  core.handle('save_general', (args) => {
    stored = { ...(args.general as Record<string, unknown>) };
    return null;
  });
  tp = testPage();
  applyOverlayMode(tp.ctx, 'drawing');
  await tp.settled();
});

afterEach(() => tp.dispose());

const records = () => tp.store.tools.records() as DrawingAction[];

async function draw(tool: ToolId, x: number, color = '#FF3B30') {
  tp.store.currentTool.value = tool;
  tp.store.currentColor.value = color;
  await tp.pointer.onPointerDown(pointerEvent(x, 40, { type: 'pointerdown' }));
  tp.pointer.onPointerMove(pointerEvent(x + 50, 90));
  tp.pointer.onPointerUp(pointerEvent(x + 50, 90, { type: 'pointerup', buttons: 0 }));
}

async function selectAll(...tools: ToolId[]) {
  for (const [i, tool] of tools.entries()) await draw(tool, 20 + i * 90);
  tp.store.setSelection(records());
}

function events(message: string) {
  return (
    core.calls('append_diagnostic_event') as { event: { message: string; detail: unknown } }[]
  )
    .map((c) => c.event)
    .filter((e) => e.message === message)
    .map((e) => e.detail);
}

interface CommandRow {
  name: string;
  setup(): Promise<void> | void;
  run(): Promise<void> | void;
  tip: string;
  check(): void;
}

const ROWS: CommandRow[] = [
  {
    name: 'E with two red annotations selected turns both orange and makes orange current',
    setup: () => selectAll('rect', 'line'),
    run: () => tp.style.cycleColor(1),
    tip: 'Orange',
    check: () => {
      expect(records().map((a) => a.color)).toEqual(['#FF6B35', '#FF6B35']);
      expect(tp.store.currentColor.value).toBe('#FF6B35');
      expect(events('color cycled')).toEqual([
        { reason: 'keyboard', direction: 1, target: 'selection' },
      ]);
    },
  },
  {
    name: 'Q without a selection only changes the current colour, wrapping round the palette',
    setup: async () => {
      await draw('rect', 20);
      tp.store.currentColor.value = '#FF3B30';
    },
    run: () => tp.style.cycleColor(-1),
    tip: 'Black',
    check: () => {
      expect(records()[0]?.color).toBe('#FF3B30');
      expect(tp.store.currentColor.value).toBe('#000000');
    },
  },
  {
    name: 'F with a selected line does nothing',
    setup: () => selectAll('line'),
    run: () => tp.style.cycleShapeFill(1),
    tip: '',
    check: () => expect(tp.store.shapeFill.value).toBe(0),
  },
  {
    name: 'F with nothing selected steps the fill from 0 to a quarter',
    setup: () => void (tp.store.currentTool.value = 'rect'),
    run: () => tp.style.cycleShapeFill(1),
    tip: 'Fill 25%',
    check: () =>
      expect(events('shape fill cycled')).toEqual([
        { fill: 0.25, direction: 1, reason: 'keyboard' },
      ]),
  },
  {
    name: 'Shift+F from 0 goes to a solid fill',
    setup: () => undefined,
    run: () => tp.style.cycleShapeFill(-1),
    tip: 'Solid fill',
    check: () => expect(tp.store.shapeFill.value).toBe(1),
  },
  {
    name: 'F on a selected rectangle fills it as one undo step',
    setup: () => selectAll('rect'),
    run: () => tp.style.cycleShapeFill(1),
    tip: 'Fill 25%',
    check: () => {
      expect(records()[0]).toMatchObject({ fill: 0.25 });
      tp.store.undo();
      expect(records()[0]).not.toHaveProperty('fill');
    },
  },
  {
    name: 'B with an unfilled rectangle selected asks for a fill first',
    setup: () => selectAll('rect'),
    run: () => tp.style.toggleShapeBorder(),
    tip: 'Press F to add a fill first',
    check: () => expect(events('shape border toggled')).toEqual([]),
  },
  {
    name: 'B without a selection and without a fill is refused too',
    setup: () => undefined,
    run: () => tp.style.toggleShapeBorder(),
    tip: 'Press F to add a fill first',
    check: () => expect(tp.store.shapeBorderless.value).toBe(false),
  },
  {
    name: 'B after a fill takes the border off new shapes',
    setup: () => tp.store.setShapeFill(0.5),
    run: () => tp.style.toggleShapeBorder(),
    tip: 'Border on',
    check: () => expect(tp.store.shapeBorderless.value).toBe(false),
  },
  {
    name: 'M in the whiteboard is refused and touches nothing',
    setup: () => void (tp.page.whiteboardMode = true),
    run: () => tp.style.toggleShapeMosaic(),
    tip: 'Screen unreadable, mosaic unavailable',
    check: () => {
      expect(tp.store.shapeFillMode.value).toBe('color');
      expect(events('shape mosaic refused')).toEqual([{ reason: 'keyboard', whiteboard: true }]);
    },
  },
  {
    name: 'D steps the dash style of new shapes',
    setup: () => undefined,
    run: () => tp.style.cycleShapeDash(1),
    tip: 'Dashed',
    check: () => expect(tp.store.shapeDashStyle.value).toBe('dashed'),
  },
  {
    name: 'Shift+D steps backwards, to dotted',
    setup: () => undefined,
    run: () => tp.style.cycleShapeDash(-1),
    tip: 'Dotted',
    check: () => expect(tp.store.shapeDashStyle.value).toBe('dotted'),
  },
  {
    name: 'Shift+N resets the number counter: the next label is 1',
    setup: () => {
      tp.store.takeNextStampLabel();
      tp.store.takeNextStampLabel();
    },
    run: () => tp.style.resetStampCounter(),
    tip: 'Counter reset · next 1',
    check: () => expect(tp.store.peekStampLabel()).toBe('1'),
  },
  {
    name: 'N with the stamp current switches to letters',
    setup: () => undefined,
    run: () => tp.style.cycleStampKind(),
    tip: 'Letter stamps',
    check: () => expect(tp.store.currentStampKind()).toBe('letter'),
  },
  {
    name: 'the pen digit on the pen toggles its cursor and saves it',
    setup: () => undefined,
    run: async () => {
      tp.style.cyclePenCursorStyle();
      await flush();
    },
    tip: 'Pen · Dot',
    check: () => {
      expect(tp.page.penCursorStyle).toBe('dot');
      expect(stored.penCursorStyle).toBe('dot');
    },
  },
  {
    name: 'the eraser digit on the eraser switches to object erasing and saves it',
    setup: () => undefined,
    run: async () => {
      tp.style.cycleEraserMode();
      await flush();
    },
    tip: 'Eraser · Object',
    check: () => {
      expect(tp.store.eraserMode.value).toBe('object');
      expect(stored.eraserMode).toBe('object');
    },
  },
  {
    name: 'a shape digit on its tool toggles the crosshair to a dot',
    setup: () => void (tp.store.currentTool.value = 'ellipse'),
    run: () => tp.style.cycleCrosshairCursorStyle(),
    tip: 'Ellipse · Dot',
    check: () => expect(tp.page.crosshairCursorStyle).toBe('dot'),
  },
  {
    name: 'select-all with nothing drawn says so',
    setup: () => undefined,
    run: () => void tp.style.selectAllWithTip('keyboard'),
    tip: 'Nothing to select',
    check: () => expect(events('selection all')).toEqual([{ reason: 'keyboard', count: 0 }]),
  },
  {
    name: 'select-all selects every annotation and switches to the select tool',
    setup: async () => {
      await draw('rect', 20);
      await draw('pen', 120);
    },
    run: () => void tp.style.selectAllWithTip('toolbar'),
    tip: 'Selected all 2 object(s)',
    check: () => {
      expect(tp.store.selectedActions.value).toHaveLength(2);
      expect(tp.store.currentTool.value).toBe('select');
    },
  },
  {
    name: 'V V with everything selected clears the selection',
    setup: () => selectAll('rect', 'pen'),
    run: () => void tp.style.toggleSelectAllWithTip('keyboard'),
    tip: 'Selection cleared',
    check: () => {
      expect(tp.store.selectedActions.value).toEqual([]);
      expect(events('selection cleared')).toEqual([{ reason: 'keyboard', shortcut: 'v v' }]);
    },
  },
];

describe('the tool, style and selection commands', () => {
  it.each(ROWS.map((row) => [row.name, row] as const))('%s', async (_name, row) => {
    await row.setup();
    invoke.mockClear();
    tp.toast.dispose();
    await row.run();
    expect(tp.toast.state.text).toBe(row.tip);
    row.check();
  });

  it('a failed save keeps the new value on the page and reports the failure', async () => {
    core.handle('save_general', () => {
      throw 'disk full';
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    tp.style.cycleEraserMode('toolbar');
    await flush();
    expect(tp.store.eraserMode.value).toBe('object');
    expect(errors).toHaveBeenCalledWith('Failed to save eraser mode:', 'disk full');
    expect(events('eraser mode save failed')).toEqual([{ mode: 'object', error: 'disk full' }]);
    errors.mockRestore();
  });

  it('two quick setting changes are written one after the other, neither undoing the other', async () => {
    const firstRead = deferred<unknown>();
    let reads = 0;
    core.handle('get_config', () =>
      ++reads === 1 ? firstRead.promise : { general: { ...stored } },
    );
    tp.style.cyclePenCursorStyle();
    tp.style.cycleEraserMode();
    await flush();
    // The second write has not read the block while the first is still on its way.
    expect(reads).toBe(1);
    firstRead.resolve({ general: { ...stored } });
    await flush();
    await flush();
    expect(stored).toMatchObject({ penCursorStyle: 'dot', eraserMode: 'object' });
  });

  it('two selection-mode changes within 250 ms send one save with the last mode', async () => {
    tp.store.currentTool.value = 'select';
    expect(tp.style.cycleSelectionModeWithTip('keyboard')).toBe(true);
    await tp.advance(100);
    tp.style.cycleSelectionModeWithTip('keyboard');
    expect(tp.style.selectionModeSavePending()).toBe(true);
    await tp.advance(249);
    expect(core.calls('save_general')).toEqual([]);
    await tp.advance(1);
    await flush();
    expect(core.calls('save_general')).toHaveLength(1);
    expect(stored.selectionMode).toBe('rect');
    expect(tp.style.selectionModeSavePending()).toBe(false);
  });

  it('a config change while the selection mode waits to be saved keeps the page mode', async () => {
    tp.style.cycleSelectionModeWithTip('keyboard');
    const { applySettings } = await import('./settings');
    applySettings({ selectionMode: 'rect' }, tp.ctx, {
      initial: false,
      applyTheme: () => undefined,
    });
    expect(tp.store.selectionMode.value).toBe('lasso');
    tp.style.flushSelectionModeSave();
    await flush();
    expect(stored.selectionMode).toBe('lasso');
  });
});
