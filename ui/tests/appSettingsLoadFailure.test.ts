import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { core } from './fakeBridge';
import { mountApp } from './mountApp';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));
// A settings chunk that cannot be fetched.
vi.mock('../src/settings/SettingsView.vue', () => {
  throw new Error('Importing a module script failed.');
});

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  core.handle('reveal_settings_window', () => null);
});

afterEach(() => vi.useRealTimers());

it('a settings view that cannot load is logged; the revealed page stays empty and dark', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const page = await mountApp('#settings');
  await vi.runAllTimersAsync();
  expect(error).toHaveBeenCalledWith('Failed to load settings view:', expect.anything());
  expect(core.calls('reveal_settings_window')).toHaveLength(1);
  expect(document.documentElement.dataset.theme).toBe('dark');
  expect(page.host.textContent).toBe('');
  page.unmount();
  error.mockRestore();
});
