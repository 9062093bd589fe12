import { afterEach, describe, expect, it, vi } from 'vitest';
import { isMacPlatform, setCursorHidden, transparentCursor } from './platform';

function pretend(platform: string, userAgent: string): void {
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
}

afterEach(() => {
  vi.restoreAllMocks();
  document.documentElement.style.cursor = '';
  document.body.style.cursor = '';
});

describe('isMacPlatform', () => {
  it.each([
    ['MacIntel', 'Mozilla/5.0', true],
    ['iPhone', '', true],
    ['ipad', '', true],
    ['iPod touch', '', true],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', false],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false],
  ])('platform %j, agent %j: %s', (platform, userAgent, expected) => {
    pretend(platform, userAgent);
    expect(isMacPlatform()).toBe(expected);
  });
});

describe('setCursorHidden', () => {
  it('hides and restores the cursor over the whole page on a Mac', () => {
    pretend('MacIntel', '');
    setCursorHidden(true);
    expect(document.documentElement.style.cursor).toContain('data:image/gif;base64');
    expect(document.body.style.cursor).toContain('data:image/gif;base64');
    setCursorHidden(false);
    expect(document.documentElement.style.cursor).toBe('');
    expect(document.body.style.cursor).toBe('');
  });

  it('leaves the cursor alone elsewhere', () => {
    pretend('Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)');
    setCursorHidden(true);
    expect(document.documentElement.style.cursor).toBe('');
    expect(document.body.style.cursor).toBe('');
  });

  it('uses a transparent one-pixel image with none as fallback', () => {
    expect(transparentCursor).toBe(
      "url('data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7'), none",
    );
  });
});
