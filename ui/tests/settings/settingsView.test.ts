import { describe, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import { settle } from '../mountApp';
import { AUTOSTART_ENABLE } from '../../src/shell/commands';
import { settingsPage } from './settingsPage';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const { useCore, open, $, row, saves, stored, consoleError } = settingsPage();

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

  it('takes a tab asked for once the window shows but before its view has loaded', async () => {
    useCore();
    let reveals = 0;
    core.handle('reveal_settings_window', () => {
      reveals += 1;
      if (reveals === 1) core.send('switch-tab', 'help');
      return null;
    });
    await open('#settings/about');
    expect($('.settings-tab.active')?.dataset.tab).toBe('help');
  });

  it('follows a general save made by another page', async () => {
    useCore();
    await open();
    core.send('config-changed', { general: { ...stored(), cursorScale: 200, theme: 'light' } });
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
    expect(stored().eraserMode).toBe('object');
    expect(stored().theme).toBe('dark');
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
    expect(stored().autoStart).toBe(false);
    expect(row('autoStart').querySelector('[role=switch]')?.getAttribute('aria-checked')).toBe(
      'false',
    );
  });

  it('shows a failed start-at-login change for five seconds', async () => {
    useCore({ registered: false });
    stored().autoStart = false;
    core.handle(AUTOSTART_ENABLE, () => {
      throw 'no autostart folder';
    });
    await open();
    row('autoStart').querySelector<HTMLElement>('[role=switch]')!.click();
    await settle();
    expect(row('autoStart').querySelector('.setting-error')?.textContent).toContain(
      'Could not enable launch at startup',
    );
    expect(consoleError()).toHaveBeenCalledWith(
      'Failed to toggle auto start:',
      'no autostart folder',
    );
    expect(stored().autoStart).toBe(false);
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
