import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from './fakeBridge';
import { mountApp } from './mountApp';
import { settingsThemeFromConfig } from '../src/settings/settingsPage';
import { UPDATER_CHECK } from '../src/shell/commands';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

const root = document.documentElement;
let page: Awaited<ReturnType<typeof mountApp>> | undefined;
let reveals: { at: number; viewShown: boolean }[];
let error: ReturnType<typeof vi.spyOn>;

function revealFailing(times: number) {
  let failures = 0;
  core.handle('reveal_settings_window', () => {
    reveals.push({ at: Date.now(), viewShown: document.querySelector('.settings-view') !== null });
    if (failures < times) {
      failures += 1;
      throw 'window not ready';
    }
    return null;
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  core.reset();
  root.className = '';
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
  reveals = [];
  revealFailing(0);
  core.handle('apply_app_theme', () => null);
  core.handle('is_portable', () => true);
  // The settings view reads the configuration too once it is mounted.
  core.handle('get_config', () => ({ general: {}, shortcuts: {} }));
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  error.mockRestore();
  vi.useRealTimers();
});

describe('settingsThemeFromConfig', () => {
  it.each<[unknown, string]>([
    [{ theme: 'light' }, 'light'],
    [{ theme: 'system' }, 'system'],
    [{ theme: 'dark' }, 'dark'],
    [{ theme: 'Light' }, 'dark'],
    [{}, 'dark'],
    [undefined, 'dark'],
  ])('%j gives %s', (general, theme) => {
    expect(settingsThemeFromConfig(general as never)).toBe(theme);
  });
});

describe('settings page start', () => {
  it('paints dark first, then applies the configured theme', async () => {
    let themeWhenConfigAsked: string | undefined;
    core.handle('get_config', () => {
      themeWhenConfigAsked ??= root.dataset.theme;
      return { general: { theme: 'light' } };
    });
    page = await mountApp('#settings/about');
    expect(themeWhenConfigAsked).toBe('dark');
    expect(root.classList.contains('settings')).toBe(true);
    expect(root.dataset.theme).toBe('light');
    expect(root.style.colorScheme).toBe('light');
    expect(core.calls('apply_app_theme')[0]).toEqual({ preference: 'light' });
  });

  it('stays dark when the config cannot be read', async () => {
    core.handle('get_config', () => {
      throw 'no config';
    });
    page = await mountApp('#settings');
    await vi.runAllTimersAsync();
    expect(root.dataset.theme).toBe('dark');
    expect(page.host.querySelector('.settings-view')).not.toBeNull();
  });

  it('reveals the window twice: empty, then with the settings view rendered', async () => {
    page = await mountApp('#settings');
    await vi.runAllTimersAsync();
    expect(reveals.map((reveal) => reveal.viewShown)).toEqual([false, true]);
  });

  it('retries a failed reveal after 40 and 80 ms', async () => {
    revealFailing(2);
    page = await mountApp('#settings');
    await vi.advanceTimersByTimeAsync(200);
    expect(reveals.slice(0, 3).map((reveal) => reveal.at)).toEqual([0, 40, 120]);
    expect(reveals).toHaveLength(4);
    expect(error).not.toHaveBeenCalled();
  });

  it('gives up after the third failure with one log line, and still loads the view', async () => {
    revealFailing(3);
    page = await mountApp('#settings');
    await vi.advanceTimersByTimeAsync(200);
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith('Failed to reveal settings window:', 'window not ready');
    expect(page.host.querySelector('.settings-view')).not.toBeNull();
    expect(reveals.at(-1)?.viewShown).toBe(true);
  });

  it('a portable copy never starts the update check', async () => {
    page = await mountApp('#settings');
    await vi.runAllTimersAsync();
    expect(core.calls(UPDATER_CHECK)).toEqual([]);
  });
});
