import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import {
  clampIntoBounds,
  loadToolbarPosition,
  reanchorTop,
  resetSavedPositionMemory,
  saveToolbarPosition,
} from '../../src/toolbar/toolbarPosition';
import {
  LEGACY_TOOLBAR_WINDOW_POSITION_KEY,
  TOOLBAR_WINDOW_POSITION_KEY,
} from '../../src/toolbar/toolbarSeed';
import {
  reanchorOnHeightChange,
  restoreToolbarWindowPosition,
} from '../../src/toolbar/toolbarWindow';
import { dragTarget, pointerScreenPosition } from '../../src/toolbar/windowDrag';
import { setPanelHeight } from '../../src/shared/toolModel';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const MONITOR = { left: 0, top: 0, width: 1920, height: 1080 };

/** A toolbar window at a physical position with a scale factor. */
function fakeWindow(at: { x: number; y: number }, scale = 1, height = 234) {
  const win = { ...at, height, moves: [] as [number, number][] };
  core.handle('shell.window.scale_factor', () => scale);
  core.handle('shell.window.outer_position', () => ({ x: win.x, y: win.y }));
  core.handle('shell.window.inner_size', () => ({
    width: 320 * scale,
    height: win.height * scale,
  }));
  core.handle('shell.window.set_position', (a) => {
    win.moves.push([a.x as number, a.y as number]);
    win.x = (a.x as number) * scale;
    win.y = (a.y as number) * scale;
    return null;
  });
  core.handle('get_overlay_monitor_logical_bounds', () => MONITOR);
  return win;
}

beforeEach(() => {
  core.reset();
  localStorage.clear();
  resetSavedPositionMemory();
  setPanelHeight(234);
  core.handle('save_toolbar_position', () => null);
});

describe('clampIntoBounds', () => {
  it.each([
    ['inside stays', [500, 200], [320, 234], { left: 500, top: 200 }],
    [
      'past the right and bottom edges stops 8 px inside',
      [1800, 1000],
      [320, 234],
      { left: 1592, top: 838 },
    ],
    ['past the left and top edges stops 8 px inside', [-50, -9], [320, 234], { left: 8, top: 8 }],
    [
      'a window wider than the monitor keeps the left margin',
      [400, 10],
      [2000, 234],
      { left: 8, top: 10 },
    ],
  ] as const)('%s', (_, [left, top], [w, h], expected) => {
    expect(clampIntoBounds(left, top, w, h, MONITOR)).toEqual(expected);
  });

  it('takes the monitor origin and another margin', () => {
    expect(
      clampIntoBounds(0, 0, 320, 234, { left: 1920, top: 100, width: 1280, height: 720 }, 12),
    ).toEqual({
      left: 1932,
      top: 112,
    });
  });
});

describe('reanchorTop', () => {
  const bottom = MONITOR.height - 8;
  it.each([
    [
      'growing while sitting 10 px above the bottom keeps the bottom',
      bottom - 10 - 234,
      234,
      420,
      bottom - 10 - 420,
    ],
    ['a growth of 40 does nothing', bottom - 10 - 234, 234, 274, bottom - 10 - 234],
    ['shrinking without sitting on the bottom keeps the top', 300, 420, 234, 300],
    ['shrinking while on the bottom keeps the bottom', bottom - 420, 420, 234, bottom - 234],
    ['growing past the bottom grows upward', 700, 234, 420, 700 + 234 - 420],
    ['growing with room below keeps the top', 100, 234, 420, 100],
    ['a height that is not positive leaves it', 300, 0, 420, 300],
    ['upward growth stops at the usable top', 20, 234, 1200, 8],
  ])('%s', (_, top, oldH, newH, expected) => {
    expect(reanchorTop(top, oldH, newH, MONITOR)).toBeCloseTo(expected, 6);
  });
});

describe('stored positions', () => {
  it('an older physical position is turned logical, moved to, and saved under the new key', async () => {
    localStorage.setItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY, '{"left":1600,"top":200}');
    const win = fakeWindow({ x: 0, y: 0 }, 1.5);
    await restoreToolbarWindowPosition();
    expect(win.moves).toHaveLength(1);
    const [x, y] = win.moves[0] as [number, number];
    expect(x).toBeCloseTo(1066.67, 2);
    expect(y).toBeCloseTo(133.33, 2);
    expect(localStorage.getItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY)).toBeNull();
    expect(loadToolbarPosition()).toMatchObject({ coordSpace: 'logical' });
    expect(core.calls('save_toolbar_position')).toHaveLength(1);
  });

  it('a logical position inside the monitor is moved to and not saved again', async () => {
    localStorage.setItem(
      TOOLBAR_WINDOW_POSITION_KEY,
      '{"left":500,"top":200,"coordSpace":"logical"}',
    );
    const win = fakeWindow({ x: 0, y: 0 });
    await restoreToolbarWindowPosition();
    expect(win.moves).toEqual([[500, 200]]);
    expect(core.calls('save_toolbar_position')).toEqual([]);
  });

  it.each(['{"left":"1","top":2}', 'not json', '{"left":1}', 'null'])(
    'a stored %s counts as absent',
    (text) => {
      localStorage.setItem(TOOLBAR_WINDOW_POSITION_KEY, text);
      expect(loadToolbarPosition()).toBeNull();
    },
  );

  it('an identical save goes out once, and again after a failure', async () => {
    await saveToolbarPosition(10, 20);
    await saveToolbarPosition(10, 20);
    expect(core.calls('save_toolbar_position')).toEqual([
      { position: { left: 10, top: 20, coordSpace: 'logical' }, standalone: true },
    ]);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.handle('save_toolbar_position', () => {
      throw 'no config';
    });
    await saveToolbarPosition(30, 40);
    core.handle('save_toolbar_position', () => null);
    await saveToolbarPosition(30, 40);
    expect(core.calls('save_toolbar_position')).toHaveLength(3);
    logged.mockRestore();
  });
});

describe('height changes', () => {
  it('a panel near the bottom that grows moves up so its bottom stays, and is saved when pinned', async () => {
    const usableBottom = 1080 - 12;
    const win = fakeWindow({ x: 500, y: usableBottom - 10 - 234 });
    await reanchorOnHeightChange(234, 420, true);
    expect(win.moves).toEqual([[500, usableBottom - 10 - 420]]);
    expect(core.calls('save_toolbar_position')).toHaveLength(1);
  });

  it('small changes and unknown bounds leave the window', async () => {
    const win = fakeWindow({ x: 500, y: 700 });
    await reanchorOnHeightChange(234, 270, true);
    core.handle('get_overlay_monitor_logical_bounds', () => null);
    await reanchorOnHeightChange(234, 420, true);
    expect(win.moves).toEqual([]);
  });
});

describe('window drag', () => {
  it.each([
    [
      'agreeing screen coordinates are taken',
      { x: 100, y: 50 },
      [10, 10, 111, 61],
      { x: 111, y: 61 },
    ],
    [
      'screen coordinates far from origin + client are not',
      { x: 100, y: 50 },
      [10, 10, 500, 500],
      { x: 110, y: 60 },
    ],
    [
      'zeros are not, away from the screen origin',
      { x: 100, y: 50 },
      [10, 10, 0, 0],
      { x: 110, y: 60 },
    ],
    ['zeros are, at the screen origin', { x: 0, y: 0 }, [1, 1, 0, 0], { x: 0, y: 0 }],
    [
      'client coordinates passed off as screen ones are not',
      { x: 3, y: 0 },
      [10, 10, 11, 10],
      { x: 13, y: 10 },
    ],
  ] as const)('%s', (_, origin, [clientX, clientY, screenX, screenY], expected) => {
    expect(pointerScreenPosition(origin, { clientX, clientY, screenX, screenY })).toEqual(expected);
  });

  it('follows the pointer and stops 8 px inside the monitor', () => {
    const g = { grab: { x: 160, y: 5 }, k: 1, bounds: MONITOR, panelHeight: 219 };
    expect(dragTarget({ x: 460, y: 205 }, g)).toEqual({ left: 300, top: 200 });
    expect(dragTarget({ x: 5000, y: 5000 }, g)).toEqual({ left: 1592, top: 1080 - 219 - 8 });
    expect(dragTarget({ x: 5000, y: 5000 }, { ...g, bounds: null })).toEqual({
      left: 4840,
      top: 4995,
    });
  });
});
