import { expect, it, vi } from 'vitest';
import { core, deferred } from './fakeBridge';
import { settle } from './mountApp';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

// The first load of the whole page takes a while on a busy machine.
it('forwards errors, blocks the context menu, seeds positions, then mounts', async () => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="app"></div>';
  const config = deferred<unknown>();
  core.handle('get_config', () => config.promise);
  core.handle('capture_is_active', () => false);
  core.handle('append_diagnostic_event', () => null);
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);

  await import('../src/main');
  await settle();
  const app = document.getElementById('app')!;
  expect(app.innerHTML).toBe(''); // not mounted until positions are seeded

  config.resolve({ ui: { toolbarPosition: { left: 5, top: 6 } } });
  await settle();
  expect(localStorage.getItem('quillora-toolbar-position')).toBe('{"left":5,"top":6}');
  expect(app.querySelector('.drawing-overlay')).not.toBeNull();

  const menu = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  app.querySelector('.drawing-overlay')!.dispatchEvent(menu);
  expect(menu.defaultPrevented).toBe(true);

  console.error('Failed to arm capture listeners:', 'x');
  expect(core.calls('append_diagnostic_event').at(-1)).toMatchObject({
    event: { category: 'console', level: 'error', message: 'Failed to arm capture listeners: x' },
  });
  quiet.mockRestore();
  vi.useRealTimers();
}, 20_000);
