import { reactive } from 'vue';
import { messages, type Locale } from './messages';
import type { MessageParams, MessageTree } from './types';

export { messages, type Locale } from './messages';
export type { MessageParams, MessageTree } from './types';
export { isMacPlatform, setCursorHidden, transparentCursor } from './platform';

export const LOCALE_STORAGE_KEY = 'quillora-locale';

export const availableLocales: readonly Locale[] = Object.keys(messages) as Locale[];

function isLocale(value: unknown): value is Locale {
  return typeof value === 'string' && Object.hasOwn(messages, value);
}

// A storage that refuses access counts as holding nothing.
function readStoredLocale(): string | null {
  try {
    return globalThis.localStorage?.getItem(LOCALE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function detectInitialLocale(): Locale {
  const stored = readStoredLocale();
  if (isLocale(stored)) return stored;
  const language = typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
  return language.startsWith('zh') ? 'zh-CN' : 'en';
}

/** The page's current language; every lookup made during a render tracks it. */
export const locale = reactive<{ locale: Locale }>({ locale: detectInitialLocale() });

export function setLocale(next: string): void {
  if (!isLocale(next)) return;
  locale.locale = next;
  // Not guarded: a refused write reaches the caller, after the page has switched.
  localStorage.setItem(LOCALE_STORAGE_KEY, next);
}

/** Takes the configured language unless the user already chose one in this web view. */
export function adoptConfigLocale(configured?: string | null): void {
  if (!isLocale(configured)) return;
  // Only a known locale in storage is a choice; an empty or foreign value is ignored
  // here just as it is at start-up.
  if (isLocale(readStoredLocale())) return;
  locale.locale = configured;
}

function lookup(table: MessageTree, key: string): string | undefined {
  let node: string | MessageTree | undefined = table;
  for (const part of key.split('.')) {
    if (typeof node !== 'object') return undefined;
    node = Object.hasOwn(node, part) ? node[part] : undefined;
  }
  return typeof node === 'string' ? node : undefined;
}

/** The text of `key` in the current language, or the key itself when it names no text. */
export function t(key: string, params?: MessageParams): string {
  const table: MessageTree = messages[locale.locale] ?? messages.en;
  let text = lookup(table, key) ?? key;
  if (params) {
    // split/join inserts values literally; String.replace would expand "$&" and friends.
    for (const [name, value] of Object.entries(params)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}

// Every window writes the same local storage, so a choice made in one web view
// arrives in the others as a storage event.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event: StorageEvent) => {
    if (event.key !== LOCALE_STORAGE_KEY) return;
    if (isLocale(event.newValue)) locale.locale = event.newValue;
  });
}

export interface I18n {
  t: typeof t;
  locale: { locale: Locale };
  setLocale: typeof setLocale;
  availableLocales: readonly Locale[];
}

export function useI18n(): I18n {
  return { t, locale, setLocale, availableLocales };
}
