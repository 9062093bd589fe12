import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computed } from 'vue';
import {
  LOCALE_STORAGE_KEY,
  adoptConfigLocale,
  availableLocales,
  locale,
  setLocale,
  t,
  useI18n,
} from './index';

function storageEvent(key: string | null, newValue: string | null): void {
  window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
}

beforeEach(() => {
  locale.locale = 'en';
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('t', () => {
  it.each([
    ['en', 'overlay.zoomLevel', { level: 2 }, 'Zoom 2×'],
    ['zh-CN', 'overlay.zoomLevel', { level: 2 }, '放大 2×'],
    ['en', 'colors.#FF3B30', undefined, 'Red'],
    ['zh-CN', 'colors.#FF3B30', undefined, '红色'],
    ['en', 'settings.tabs.general', undefined, 'General'],
    ['en', 'settings.dragModeModifier', { modKey: 'Ctrl' }, 'Ctrl'],
    ['zh-CN', 'settings.dragModeModifier', { modKey: 'Ctrl' }, '按住 Ctrl'],
    ['en', 'toolbar.shortcutTooltip', { label: 'Undo', shortcut: 'Ctrl+Z' }, 'Undo (Ctrl+Z)'],
    ['zh-CN', 'toolbar.shortcutTooltip', { label: '撤销', shortcut: 'Ctrl+Z' }, '撤销（Ctrl+Z）'],
  ] as const)('%s %s gives its text', (lang, key, params, expected) => {
    locale.locale = lang;
    expect(t(key, params)).toBe(expected);
  });

  it.each([
    'settings',
    'settings.tabs',
    'no.such.key',
    'tools.pen.more',
    'tools.constructor',
    'toString',
    '',
  ])('returns %j itself when it names no text', (key) => {
    expect(t(key)).toBe(key);
    locale.locale = 'zh-CN';
    expect(t(key)).toBe(key);
  });

  it('inserts values literally, without expanding replacement patterns', () => {
    expect(t('diagnostics.exportSuccess', { path: "C:\\a$&b$1$$c$'" })).toBe(
      "Saved to C:\\a$&b$1$$c$'",
    );
  });

  it('leaves placeholders without a value and ignores values without a placeholder', () => {
    expect(t('toolbar.shortcutTooltip', { label: 'Copy', unused: 'x' })).toBe('Copy ({shortcut})');
  });

  it('recomputes texts shown through it when the locale changes', () => {
    const label = computed(() => t('tools.pen'));
    expect(label.value).toBe('Pen');
    setLocale('zh-CN');
    expect(label.value).toBe('画笔');
  });
});

describe('setLocale', () => {
  it('switches the page and stores the choice', () => {
    setLocale('zh-CN');
    expect(locale.locale).toBe('zh-CN');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe('zh-CN');
  });

  it.each(['de', '', 'zh', 'EN'])('ignores %j', (value) => {
    setLocale(value);
    expect(locale.locale).toBe('en');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it('lets a refused write reach the caller after the switch', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
    });
    expect(() => setLocale('zh-CN')).toThrow('quota');
    expect(locale.locale).toBe('zh-CN');
  });
});

describe('adoptConfigLocale', () => {
  it('takes the configured language when nothing is stored, without storing it', () => {
    adoptConfigLocale('zh-CN');
    expect(locale.locale).toBe('zh-CN');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it('lets a stored choice win', () => {
    localStorage.setItem(LOCALE_STORAGE_KEY, 'en');
    adoptConfigLocale('zh-CN');
    expect(locale.locale).toBe('en');
  });

  it.each(['', 'fr'])('treats a stored %j as no choice', (stored) => {
    localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    adoptConfigLocale('zh-CN');
    expect(locale.locale).toBe('zh-CN');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe(stored);
  });

  it.each([undefined, null, '', 'fr'])('ignores %j', (value) => {
    adoptConfigLocale(value);
    expect(locale.locale).toBe('en');
  });

  it('treats an unreadable storage as holding nothing', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
    });
    adoptConfigLocale('zh-CN');
    expect(locale.locale).toBe('zh-CN');
  });
});

describe('language change in another window', () => {
  it('follows a stored locale without writing storage', () => {
    storageEvent(LOCALE_STORAGE_KEY, 'zh-CN');
    expect(locale.locale).toBe('zh-CN');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it.each([
    ['another key', 'quillora-toolbar-position', 'zh-CN'],
    ['a removal', LOCALE_STORAGE_KEY, null],
    ['a cleared storage', null, null],
    ['an unknown locale', LOCALE_STORAGE_KEY, 'fr'],
    ['an empty value', LOCALE_STORAGE_KEY, ''],
  ])('ignores %s', (_label, key, value) => {
    storageEvent(key, value);
    expect(locale.locale).toBe('en');
  });
});

describe('useI18n', () => {
  it('hands out the shared lookup and state', () => {
    const i18n = useI18n();
    expect(i18n.availableLocales).toEqual(['zh-CN', 'en']);
    expect(i18n.availableLocales).toBe(availableLocales);
    i18n.setLocale('zh-CN');
    expect(i18n.locale.locale).toBe('zh-CN');
    expect(i18n.t('tray.quit')).toBe('退出');
  });
});
