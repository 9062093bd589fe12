import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import {
  LEGACY_TOOLBAR_WINDOW_POSITION_KEY,
  TOOLBAR_POSITION_KEY,
  TOOLBAR_WINDOW_POSITION_KEY,
  seedToolbarPositions,
} from '../../src/toolbar/toolbarSeed';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const stored = () => ({
  panel: localStorage.getItem(TOOLBAR_POSITION_KEY),
  standalone: localStorage.getItem(TOOLBAR_WINDOW_POSITION_KEY),
  legacy: localStorage.getItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY),
});

function configWithUi(ui: unknown) {
  core.handle('get_config', () => ({ configVersion: 2, shortcuts: {}, general: {}, ui }));
}

beforeEach(() => {
  core.reset();
  localStorage.clear();
});

describe('seedToolbarPositions', () => {
  it.each<[string, unknown, ReturnType<typeof stored>]>([
    [
      'copies both positions, with "logical" for a window position without space',
      {
        toolbarPosition: { left: 10, top: 20, coordSpace: 'physical' },
        toolbarWindowPosition: { left: -5.5, top: 8 },
      },
      {
        panel: '{"left":10,"top":20}',
        standalone: '{"left":-5.5,"top":8,"coordSpace":"logical"}',
        legacy: null,
      },
    ],
    [
      'keeps the configured space of the window position',
      { toolbarWindowPosition: { left: 1, top: 2, coordSpace: 'physical' } },
      { panel: null, standalone: '{"left":1,"top":2,"coordSpace":"physical"}', legacy: null },
    ],
    [
      'skips positions without finite numbers',
      { toolbarPosition: { left: Infinity, top: 0 }, toolbarWindowPosition: { left: '3', top: 4 } },
      { panel: null, standalone: null, legacy: null },
    ],
    ['an empty ui block seeds nothing', {}, { panel: null, standalone: null, legacy: null }],
    ['no ui block seeds nothing', undefined, { panel: null, standalone: null, legacy: null }],
  ])('%s', async (_, ui, expected) => {
    configWithUi(ui);
    await seedToolbarPositions();
    expect(stored()).toEqual(expected);
  });

  it('never overwrites what the toolbar already stored, the older window key included', async () => {
    localStorage.setItem(TOOLBAR_POSITION_KEY, '{"left":1,"top":1}');
    localStorage.setItem(LEGACY_TOOLBAR_WINDOW_POSITION_KEY, '{"left":2,"top":2}');
    configWithUi({
      toolbarPosition: { left: 10, top: 20 },
      toolbarWindowPosition: { left: 30, top: 40 },
    });
    await seedToolbarPositions();
    expect(stored()).toEqual({
      panel: '{"left":1,"top":1}',
      standalone: null,
      legacy: '{"left":2,"top":2}',
    });
  });

  it('ends quietly when the config or the storage fails', async () => {
    await expect(seedToolbarPositions()).resolves.toBeUndefined(); // get_config unknown
    configWithUi({ toolbarPosition: { left: 10, top: 20 } });
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    await expect(seedToolbarPositions()).resolves.toBeUndefined();
    setItem.mockRestore();
    expect(stored().panel).toBeNull();
  });
});
