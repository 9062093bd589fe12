import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../../tests/fakeBridge';
import { applyOverlayMode } from './modes';
import { testPage, type TestPage } from './pageTesting';
import type { OverlayParts, ZoomKeyResult } from './parts';

vi.mock('../shell/bridge', () => import('../../tests/fakeBridge'));

let tp: TestPage;
let calls: string[];
let result: ZoomKeyResult;
let exiting = false;

beforeEach(async () => {
  core.reset();
  for (const name of ['raise_toolbar', 'append_diagnostic_event', 'set_whiteboard_mode'])
    core.handle(name, () => null);
  core.handle('get_overlay_pointer_position', () => ({ x: 0, y: 0, screenX: 0, screenY: 0 }));
  calls = [];
  exiting = false;
  const parts: OverlayParts = {
    classifyZoomKey: (e, input) => {
      calls.push(`classify ${e.key} ${JSON.stringify(input)}`);
      return result;
    },
    zoomExiting: () => exiting,
    exitZoom: (reason) => void calls.push(`exitZoom ${reason}`),
    resumePanning: (reason) => void calls.push(`resumePanning ${reason}`),
    zoomBy: (steps) => void calls.push(`zoomBy ${steps}`),
    lockAtPointer: () => void calls.push('lockAtPointer'),
    copyZoomView: (reason) => void calls.push(`copyZoomView ${reason}`),
  };
  tp = testPage({ parts });
  applyOverlayMode(tp.ctx, 'drawing');
  await tp.settled();
  tp.page.zoomPhase = 'draw';
});

afterEach(() => tp.dispose());

function down(key: string, init: KeyboardEventInit = {}) {
  const e = new KeyboardEvent('keydown', { key, cancelable: true, ...init });
  tp.parts.onKeyDown?.(e);
  return e;
}

describe('keys while zoomed', () => {
  it.each([
    // result, effect, whether the session keys then see the key
    ['exit', 'exitZoom keyboard', false],
    ['resumePan', 'resumePanning keyboard', false],
    ['zoomIn', 'zoomBy 1', false],
    ['zoomOut', 'zoomBy -1', false],
    ['copy', 'copyZoomView keyboard', false],
    ['lock', 'lockAtPointer', false],
    ['lockAndPass', 'lockAtPointer', true],
    ['block', null, false],
    ['pass', null, true],
  ] as const)('%s: %s', (r, effect, passed) => {
    result = r;
    const e = down('3');
    expect(calls.slice(1)).toEqual(effect ? [effect] : []);
    expect(e.defaultPrevented).toBe(true);
    expect(tp.store.currentTool.value).toBe(passed ? 'arrow' : 'pen');
  });

  it('tells the classifier about the tool key and what Escape would act on first', () => {
    result = 'pass';
    down('1');
    down('V');
    expect(calls).toEqual([
      'classify 1 {"phase":"draw","localEscape":false,"toolKey":"current"}',
      'classify V {"phase":"draw","localEscape":false,"toolKey":"other"}',
    ]);
  });

  it('swallows every key while the exit animation runs, and a repeated Escape', () => {
    result = 'exit';
    down('Escape', { repeat: true });
    exiting = true;
    down('3');
    expect(calls).toEqual([]);
    expect(tp.store.currentTool.value).toBe('pen');
  });

  it('a repeated copy key copies once', () => {
    result = 'copy';
    down('c', { ctrlKey: true, repeat: true });
    expect(calls.slice(1)).toEqual([]);
  });
});

describe('modifier keys during a reshape', () => {
  it('Shift and Alt re-run the reshape at the last pointer position, down and up', () => {
    tp.page.zoomPhase = 'off';
    const updateReshape = vi.spyOn(tp.store, 'updateReshape').mockImplementation(() => undefined);
    tp.pointer.flags.reshaping = true;
    tp.pointer.lastClient = { x: 12, y: 34 };
    down('Shift', { shiftKey: true });
    tp.parts.onKeyUp?.(new KeyboardEvent('keyup', { key: 'Alt', code: 'AltLeft' }));
    expect(updateReshape.mock.calls).toEqual([
      [{ x: 12, y: 34 }, true, false],
      [{ x: 12, y: 34 }, false, false],
    ]);
  });
});
