import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createApp } from 'vue';
import { core } from '../fakeBridge';
import { APP_VERSION, UPDATER_CHECK } from '../../src/shell/commands';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const KEY = 'quillora:pending-update-version';

beforeEach(() => {
  vi.useFakeTimers();
  vi.resetModules();
  core.reset();
  localStorage.clear();
  core.handle(APP_VERSION, () => '2.53.0');
});

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = '';
});

async function mountAbout() {
  const { default: AboutTab } = await import('../../src/settings/AboutTab.vue');
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(AboutTab);
  app.mount(host);
  await vi.advanceTimersByTimeAsync(0);
  const text = () => host.querySelector('[data-part="update"]')?.textContent?.trim() ?? null;
  return { host, text, unmount: () => app.unmount() };
}

it.each([
  [
    'portable',
    () => true,
    'Portable build: download the latest portable.zip from GitHub Releases to update.',
  ],
  ['installed', () => false, 'Check for updates'],
  [
    'unknown',
    () => {
      throw 'no answer';
    },
    null,
  ],
])('a %s copy shows %j', async (_, portable, shown) => {
  core.handle('is_portable', portable);
  const about = await mountAbout();
  expect(about.text()).toBe(shown);
  about.unmount();
});

it('after the restart into the noted version the tab says so once', async () => {
  core.handle('is_portable', () => false);
  localStorage.setItem(KEY, '2.53.0');
  const first = await mountAbout();
  expect(first.host.querySelector('[data-part="updated-to"]')?.textContent?.trim()).toBe(
    'Updated to v2.53.0',
  );
  first.unmount();
  const again = await mountAbout();
  expect(again.host.querySelector('[data-part="updated-to"]')).toBeNull();
  again.unmount();
});

it('checking forgets the notice; a failed check offers to try again', async () => {
  core.handle('is_portable', () => false);
  localStorage.setItem(KEY, '2.53.0');
  core.handle(UPDATER_CHECK, () => {
    throw 'Failed to reach the release server';
  });
  const about = await mountAbout();
  about.host.querySelector<HTMLElement>('[data-action="check"]')!.click();
  await vi.advanceTimersByTimeAsync(0);
  expect(about.host.querySelector('[data-part="updated-to"]')).toBeNull();
  expect(about.text()).toBe('Check failed, try again later');
  expect(about.text()).not.toContain('release server');
  about.unmount();
});
