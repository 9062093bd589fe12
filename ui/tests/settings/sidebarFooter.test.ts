import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { core } from '../fakeBridge';
import SettingsSidebarFooter from '../../src/settings/SettingsSidebarFooter.vue';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const HOSTILE = '<img src=x onerror="window.hacked=1">Mallory';

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => ({
      ok: true,
      status: 200,
      json: async () => ({ sponsors: [{ name: HOSTILE, plan: 'guardian' }, { name: 'Ann' }] }),
    })),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

async function mountFooter() {
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(SettingsSidebarFooter);
  app.mount(host);
  await vi.advanceTimersByTimeAsync(0);
  return { host, unmount: () => app.unmount() };
}

it('names and the search highlight are shown as text, never as markup', async () => {
  const { host, unmount } = await mountFooter();
  host
    .querySelector<HTMLElement>('[data-action="credits"]')!
    .dispatchEvent(new PointerEvent('pointerdown', { button: 0, bubbles: true }));
  await vi.advanceTimersByTimeAsync(1040);
  const names = [...host.querySelectorAll('[data-part="credits-list"] .credit-name')];
  expect(names.map((name) => name.textContent?.trim())).toEqual([HOSTILE, 'Ann']);
  expect(host.querySelector('.credit-name img')).toBeNull();

  host.querySelector<HTMLElement>('[data-action="search-open"]')!.click();
  await nextTick();
  const input = host.querySelector<HTMLInputElement>('[data-part="search-input"]')!;
  input.value = 'IMG';
  input.dispatchEvent(new Event('input'));
  await nextTick();
  const hit = host.querySelector('[data-part="credits-list"] .credit-name')!;
  expect(hit.querySelector('mark')?.textContent).toBe('img');
  expect(hit.textContent?.trim()).toBe(HOSTILE);
  expect(hit.querySelector('img')).toBeNull();
  expect((window as { hacked?: number }).hacked).toBeUndefined();

  input.value = 'zzz';
  input.dispatchEvent(new Event('input'));
  await nextTick();
  expect(host.querySelector('[data-part="search-empty"]')?.textContent?.trim()).toBe(
    'No match for "zzz"',
  );
  unmount();
});
