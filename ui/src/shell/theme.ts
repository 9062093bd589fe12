// Page colours (the --ui- tokens in global.css) and the native window theme.

import { command, type ThemePreference } from './commands';

export type ResolvedTheme = 'dark' | 'light';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function prefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(preference: ThemePreference): ResolvedTheme {
  if (preference === 'system') return prefersDark() ? 'dark' : 'light';
  return preference;
}

/**
 * Applies a preference to this page and to the native windows; resolves with the theme in
 * effect. The page's colours change at once, before the core answers.
 */
export async function applyAppTheme(preference: ThemePreference): Promise<ResolvedTheme> {
  const theme = resolveTheme(preference);
  const root = document.documentElement;
  root.dataset.theme = theme;
  // Transparent pages must keep light form controls and scrollbars whatever the theme.
  root.style.colorScheme = root.classList.contains('settings') ? theme : 'only light';
  try {
    await command('apply_app_theme', { preference });
  } catch (error) {
    console.error('Failed to apply native theme:', error);
  }
  return theme;
}

/** Follows the system's light/dark switch while the preference is "system"; returns the stop. */
export function watchSystemTheme(
  currentPreference: () => ThemePreference,
  onResolved?: (theme: ResolvedTheme) => void,
): () => void {
  if (typeof window.matchMedia !== 'function') return () => undefined;
  const query = window.matchMedia(DARK_QUERY);
  const onChange = () => {
    if (currentPreference() !== 'system') return;
    void applyAppTheme('system').then((theme) => onResolved?.(theme));
  };
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}
