// The settings window mounted over a fake core that keeps one general block, for page tests.
// A test file still mocks the bridge itself: the mock belongs to the file that imports it.

import { afterEach, beforeEach, vi } from 'vitest';
import { core } from '../fakeBridge';
import { mountApp, settle } from '../mountApp';
import {
  AUTOSTART_ENABLE,
  AUTOSTART_IS_ENABLED,
  type GeneralConfig,
} from '../../src/shell/commands';

/** Registers the set-up and tear-down of each test and returns the helpers to drive the page. */
export function settingsPage() {
  let general: Record<string, unknown> = {};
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

  return {
    useCore,
    $,
    row: (key: string) => $(`[data-setting=${key}]`)!,
    saves: () => core.calls('save_general') as { general: GeneralConfig }[],
    /** The general block as the core holds it now. */
    stored: () => general,
    consoleError: () => error,
    async open(hash = '#settings') {
      page = await mountApp(hash);
      await vi.runAllTimersAsync();
      await settle();
    },
  };
}
