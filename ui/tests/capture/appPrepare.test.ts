import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { core } from '../fakeBridge';
import { mountApp } from '../mountApp';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

let page: Awaited<ReturnType<typeof mountApp>> | undefined;

beforeEach(() => {
  vi.useFakeTimers();
  core.reset();
  core.handle('capture_is_active', () => false);
  core.handle('submit_capture_ink', () => null);
});

afterEach(() => {
  page?.unmount();
  page = undefined;
  vi.useRealTimers();
});

it('the overlay page answers a capture prepare, from the bus or the DOM, with its ink', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  page = await mountApp('');
  await vi.advanceTimersByTimeAsync(50);
  core.send('capture-prepare', null);
  await vi.advanceTimersByTimeAsync(0);
  window.dispatchEvent(new CustomEvent('quilloro-capture-prepare'));
  await vi.advanceTimersByTimeAsync(0);
  // Nothing is drawn: an empty hand-over, once for each notice.
  expect(core.calls('submit_capture_ink')).toEqual([{ pngBase64: null }, { pngBase64: null }]);
});
