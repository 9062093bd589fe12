import { afterEach, describe, expect, it, vi } from 'vitest';

// The starting locale is decided once, when the module loads, so each case loads
// a fresh copy.
async function loadWith(stored: string | null | Error, language: string) {
  localStorage.clear();
  if (stored instanceof Error) {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw stored;
      },
    });
  } else if (stored !== null) {
    localStorage.setItem('quillora-locale', stored);
  }
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
  vi.resetModules();
  const module = await import('./index');
  return module.locale.locale;
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('starting locale', () => {
  it.each([
    [null, 'zh-TW', 'zh-CN'],
    [null, 'zh', 'zh-CN'],
    [null, 'zh-CN', 'zh-CN'],
    [null, 'ja', 'en'],
    [null, 'en-GB', 'en'],
    [null, '', 'en'],
    ['en', 'zh-CN', 'en'],
    ['zh-CN', 'en-US', 'zh-CN'],
    ['fr', 'zh-CN', 'zh-CN'],
    ['fr', 'de', 'en'],
    ['', 'zh-HK', 'zh-CN'],
    [new Error('denied'), 'zh-CN', 'zh-CN'],
    [new Error('denied'), 'en-US', 'en'],
  ])('stored %s, browser %j: %s', async (stored, language, expected) => {
    expect(await loadWith(stored, language)).toBe(expected);
  });
});
