import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import { mountApp, settle } from '../mountApp';
import {
  AUTOSTART_ENABLE,
  AUTOSTART_IS_ENABLED,
  type GeneralConfig,
} from '../../src/shell/commands';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

let general: Record<string, unknown>;
let page: Awaited<ReturnType<typeof mountApp>> | undefined;
let error: ReturnType<typeof vi.spyOn>;

function useCore(options: { portable?: boolean; registered?: boolean } = {}) {
  core.handle('reveal_settings_window', () => null);
  core.handle('apply_app_theme', () => null);
  core.handle('is_portable', () => options.portable ?? false);
  core.handle('supports_autostart', () => true);
  core.handle(AUTOSTART_IS_ENABLED, () => options.registered ?? true);
  core.handle(AUTOSTART_ENABLE, () => null);
  core.handle('get_config', () => ({
    general: { ...general },
    shortcuts: { toggleDrawing: 'Ctrl+Shift+D', zoom: 'Alt+Shift+Z' },
  }));
  core.handle('save_general', (args) => {
    general = { ...(args.general as GeneralConfig) };
    return null;
  });
}

const $ = (selector: string) => page!.host.querySelector<HTMLElement>(selector);
const row = (key: string) => $(`[data-setting=${key}]`)!;
const saves = () => core.calls('save_general') as { general: GeneralConfig }[];

async function open(hash = '#settings') {
  page = await mountApp(hash);
  await vi.runAllTimersAsync();
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  localStorage.clear();
  general = { theme: 'dark', eraserMode: 'stroke', angleSnapStep: 15, autoStart: true };
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  error.mockRestore();
  vi.useRealTimers();
});

describe('the settings view', () => {
  it('opens on the tab its URL names and follows switch-tab', async () => {
    useCore();
    await open('#settings/help');
    expect($('.settings-tab.active')?.dataset.tab).toBe('help');
    core.send('switch-tab', 'about');
    await settle();
    expect($('.settings-tab.active')?.dataset.tab).toBe('about');
    core.send('switch-tab', 'nowhere');
    await settle();
    expect($('.settings-tab.active')?.dataset.tab).toBe('about');
  });

  it('follows a general save made by another page', async () => {
    useCore();
    await open();
    core.send('config-changed', { general: { ...general, cursorScale: 200, theme: 'light' } });
    await settle();
    expect(row('cursorScale').querySelector('.active')?.textContent?.trim()).toBe('200%');
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('saves a changed control once and a click on the current value not at all', async () => {
    useCore();
    await open();
    row('eraserMode').querySelector<HTMLElement>('[data-value=stroke]')!.click();
    await settle();
    expect(saves()).toEqual([]);
    row('eraserMode').querySelector<HTMLElement>('[data-value=object]')!.click();
    await settle();
    expect(saves()).toHaveLength(1);
    expect(general.eraserMode).toBe('object');
    expect(general.theme).toBe('dark');
  });

  it.each([
    ['120', 90, 90],
    ['7.5', 7.5, 7.5],
    ['', 15, null],
    ['abc', 15, null],
  ])('the angle field committed with "%s" shows %s and saves %s', async (text, shown, saved) => {
    useCore();
    await open();
    const field = row('angleSnapStep').querySelector<HTMLInputElement>('input[type=text]')!;
    field.value = text;
    field.dispatchEvent(new Event('input'));
    field.dispatchEvent(new Event('change'));
    await settle();
    expect(field.value).toBe(String(shown));
    expect(saves().map((s) => s.general.angleSnapStep)).toEqual(saved === null ? [] : [saved]);
  });

  it('takes the registration of the desktop over the stored setting', async () => {
    useCore({ registered: false });
    await open();
    expect(general.autoStart).toBe(false);
    expect(row('autoStart').querySelector('[role=switch]')?.getAttribute('aria-checked')).toBe(
      'false',
    );
  });

  it('shows a failed start-at-login change for five seconds', async () => {
    useCore({ registered: false });
    general.autoStart = false;
    core.handle(AUTOSTART_ENABLE, () => {
      throw 'no autostart folder';
    });
    await open();
    row('autoStart').querySelector<HTMLElement>('[role=switch]')!.click();
    await settle();
    expect(row('autoStart').querySelector('.setting-error')?.textContent).toContain(
      'Could not enable launch at startup',
    );
    expect(error).toHaveBeenCalledWith('Failed to toggle auto start:', 'no autostart folder');
    expect(general.autoStart).toBe(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(row('autoStart').querySelector('.setting-error')).toBeNull();
  });

  it('changes the language only when another one is chosen', async () => {
    useCore();
    core.handle('save_locale', () => null);
    await open();
    const choose = async (locale: string) => {
      row('language').querySelector<HTMLElement>('.language-button')!.click();
      await settle();
      row('language').querySelector<HTMLElement>(`[data-locale='${locale}']`)!.click();
      await settle();
    };
    await choose('en');
    expect(core.calls('save_locale')).toEqual([]);
    await choose('zh-CN');
    expect(core.calls('save_locale')).toEqual([{ locale: 'zh-CN' }]);
    expect($('.settings-tab[data-tab=general]')?.textContent?.trim()).toBe('常规');
  });
});
