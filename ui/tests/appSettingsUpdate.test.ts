import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { core } from './fakeBridge';
import { mountApp } from './mountApp';
import { UPDATER_CHECK } from '../src/shell/commands';
import { useUpdater } from '../src/settings/updater';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  core.handle('reveal_settings_window', () => null);
  core.handle('is_portable', () => false);
  core.handle('get_config', () => ({ general: {}, shortcuts: {} }));
  core.handle('apply_app_theme', () => null);
});

afterEach(() => vi.useRealTimers());

it('an installed copy checks silently at start and absorbs the missing updater', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const page = await mountApp('#settings');
  await vi.runAllTimersAsync();
  expect(core.calls(UPDATER_CHECK)).toHaveLength(1);
  expect(useUpdater().state).toMatchObject({ status: 'idle', errorMessage: '' });
  expect(error).not.toHaveBeenCalled();
  page.unmount();
  error.mockRestore();
});
