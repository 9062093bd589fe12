// Start of the settings window: theme, reveal and the lazily loaded settings view.

import { command, type AppConfig, type ThemePreference } from '../shell/commands';
import { applyAppTheme } from '../shell/theme';

// A stored configuration may hold any word here.
interface GeneralWithTheme {
  theme?: unknown;
}

export function settingsThemeFromConfig(
  general: GeneralWithTheme | null | undefined,
): ThemePreference {
  const theme = general?.theme;
  return theme === 'light' || theme === 'system' || theme === 'dark' ? theme : 'dark';
}

/** Applies the configured theme; any failure leaves the page in its first, dark paint. */
export async function applySettingsTheme(): Promise<void> {
  try {
    const config: Partial<AppConfig> | null = await command('get_config');
    await applyAppTheme(settingsThemeFromConfig(config?.general));
  } catch {
    // Stay dark.
  }
}

const REVEAL_RETRY_DELAYS_MS = [40, 80];

/** The core creates the window hidden; the page shows it once it can paint. */
export async function revealSettingsWindow(): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      await command('reveal_settings_window');
      return;
    } catch (error) {
      const delay = REVEAL_RETRY_DELAYS_MS[attempt];
      if (delay === undefined) {
        console.error('Failed to reveal settings window:', error);
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, delay));
    }
  }
}

export function nextAnimationFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}
