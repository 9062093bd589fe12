import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from './fakeBridge';
import { installDarkQuery } from './fakeMediaQuery';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { applyAppTheme, resolveTheme, watchSystemTheme } from '../src/shell/theme';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

const root = document.documentElement;

beforeEach(() => {
  core.reset();
  core.handle('apply_app_theme', () => null);
  root.className = '';
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
});

describe('resolveTheme', () => {
  it.each<[boolean, 'dark' | 'light' | 'system', 'dark' | 'light']>([
    [true, 'system', 'dark'],
    [false, 'system', 'light'],
    [true, 'light', 'light'],
    [false, 'dark', 'dark'],
  ])('system dark %s: %s resolves to %s', (dark, preference, expected) => {
    installDarkQuery(dark);
    expect(resolveTheme(preference)).toBe(expected);
  });
});

describe('applyAppTheme', () => {
  it('colours the settings page with the resolved theme and sends the preference itself', async () => {
    installDarkQuery(false);
    root.classList.add('settings');
    expect(await applyAppTheme('system')).toBe('light');
    expect(root.dataset.theme).toBe('light');
    expect(root.style.colorScheme).toBe('light');
    expect(core.calls('apply_app_theme')).toEqual([{ preference: 'system' }]);
  });

  it('keeps other pages light-only whatever the theme', async () => {
    expect(await applyAppTheme('dark')).toBe('dark');
    expect(root.dataset.theme).toBe('dark');
    expect(root.style.colorScheme).toBe('only light');
  });

  it('applies the page colours even when the native side fails', async () => {
    core.reset(); // apply_app_theme unknown
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await applyAppTheme('light')).toBe('light');
    expect(root.dataset.theme).toBe('light');
    expect(error).toHaveBeenCalledWith(
      'Failed to apply native theme:',
      'Command apply_app_theme not found',
    );
    error.mockRestore();
  });
});

describe('watchSystemTheme', () => {
  it('re-applies "system" on a switch of the system scheme, only while that is the preference', async () => {
    root.classList.add('settings');
    const system = installDarkQuery(true);
    let preference: 'dark' | 'light' | 'system' = 'system';
    const resolved: string[] = [];
    const stop = watchSystemTheme(
      () => preference,
      (theme) => resolved.push(theme),
    );

    system.setDark(false);
    await vi.waitFor(() => expect(resolved).toEqual(['light']));
    expect(root.dataset.theme).toBe('light');
    expect(core.calls('apply_app_theme')).toEqual([{ preference: 'system' }]);

    preference = 'dark';
    system.setDark(true);
    stop();
    preference = 'system';
    system.setDark(false);
    await Promise.resolve();
    expect(core.calls('apply_app_theme')).toHaveLength(1);
    expect(system.listenerCount()).toBe(0);
  });
});

describe('global style sheet', () => {
  const css = readFileSync(resolve(__dirname, '../src/styles/global.css'), 'utf8');
  const block = (selector: string) => {
    const start = css.indexOf(selector + ' {');
    return css.slice(start, css.indexOf('}', start));
  };
  const tokens = (text: string) =>
    new Map([...text.matchAll(/(--ui-[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2]]));
  const dark = tokens(block(":root,\n[data-theme='dark']"));
  const light = tokens(block("[data-theme='light']"));

  it('defines the same tokens in both palettes', () => {
    expect(dark.size).toBeGreaterThan(100);
    expect([...light.keys()].sort()).toEqual([...dark.keys()].sort());
  });

  it.each([
    ['--ui-bg', '#1e1e20', '#f5f5f7'],
    ['--ui-bg-sidebar', '#161618', '#ebebef'],
    ['--ui-bg-elevated', '#2a2a2c', '#fff'],
    ['--ui-accent', '#0a84ff', '#0a84ff'],
  ])('%s is %s dark and %s light', (name, darkValue, lightValue) => {
    expect(dark.get(name)).toBe(darkValue);
    expect(light.get(name)).toBe(lightValue);
  });
});
