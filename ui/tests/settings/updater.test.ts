import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred } from '../fakeBridge';
import {
  PROCESS_RESTART,
  UPDATER_CHECK,
  UPDATER_DOWNLOAD,
  UPDATER_INSTALL,
} from '../../src/shell/commands';
import {
  PENDING_UPDATE_VERSION_KEY,
  checkForUpdate,
  takePendingUpdateVersion,
  useUpdater,
} from '../../src/settings/updater';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const { state } = useUpdater();

beforeEach(() => {
  core.reset();
  core.handle('is_portable', () => false);
});

describe('checkForUpdate', () => {
  it('reports a newer version, and checks only once at a time', async () => {
    const answer = deferred<unknown>();
    core.handle(UPDATER_CHECK, () => answer.promise);
    const first = checkForUpdate();
    await vi.waitFor(() => expect(state.status).toBe('checking'));
    await checkForUpdate();
    answer.resolve({ version: '2.53.0' });
    await first;
    expect(state).toMatchObject({ status: 'available', newVersion: '2.53.0' });
    expect(core.calls(UPDATER_CHECK)).toHaveLength(1);
  });

  it('reports up to date when nothing newer is published', async () => {
    core.handle(UPDATER_CHECK, () => null);
    await checkForUpdate();
    expect(state.status).toBe('up-to-date');
  });

  it('a silent check absorbs a failure; an asked-for one shows it', async () => {
    await checkForUpdate(true); // the core has no updater: the command is unknown
    expect(state).toMatchObject({ status: 'idle', errorMessage: '' });
    await checkForUpdate(false);
    expect(state).toMatchObject({
      status: 'error',
      errorMessage: `Command ${UPDATER_CHECK} not found`,
    });
  });
});

describe('downloadAndInstall', () => {
  const PROGRESS = 'updater-download-progress';

  // Each case starts from a page that has just loaded (the last one restarted).
  async function freshPage() {
    vi.resetModules();
    const module = await import('../../src/settings/updater');
    return { ...module, state: module.useUpdater().state };
  }

  async function findUpdate(version = '2.53.0') {
    const page = await freshPage();
    core.handle(UPDATER_CHECK, () => ({ version }));
    await page.checkForUpdate();
    return page;
  }

  // Lets the page's promises settle without moving the fake clock.
  const settle = () => vi.advanceTimersByTimeAsync(0);

  beforeEach(() => localStorage.clear());
  afterEach(() => vi.useRealTimers());

  it('shows the percentage, notes the version, installs after the pause and restarts', async () => {
    vi.useFakeTimers();
    const page = await findUpdate();
    const download = deferred<null>();
    core.handle(UPDATER_DOWNLOAD, () => download.promise);
    core.handle(UPDATER_INSTALL, () => null);
    core.handle(PROCESS_RESTART, () => null);
    const running = page.downloadAndInstall();
    await settle();
    expect(core.listenerCount(PROGRESS)).toBe(1);
    expect(page.state).toMatchObject({ status: 'downloading', progress: 0 });
    core.send(PROGRESS, { event: 'Started', data: { contentLength: 4000 } });
    core.send(PROGRESS, { event: 'Progress', data: { chunkLength: 1000 } });
    expect(page.state.progress).toBe(25);
    core.send(PROGRESS, { event: 'Progress', data: { chunkLength: 1999 } });
    expect(page.state.progress).toBe(75);
    download.resolve(null);
    await settle();
    expect(page.state).toMatchObject({ status: 'installing', progress: 100 });
    expect(localStorage.getItem(PENDING_UPDATE_VERSION_KEY)).toBe('2.53.0');
    expect(core.listenerCount(PROGRESS)).toBe(0);
    await vi.advanceTimersByTimeAsync(1499);
    expect(core.calls(UPDATER_INSTALL)).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await running;
    expect(core.calls(UPDATER_INSTALL)).toHaveLength(1);
    expect(core.calls(PROCESS_RESTART)).toHaveLength(1);
  });

  it('without a total the bar stays at 0 % until the download ends', async () => {
    vi.useFakeTimers();
    const page = await findUpdate();
    const download = deferred<null>();
    core.handle(UPDATER_DOWNLOAD, () => download.promise);
    core.handle(UPDATER_INSTALL, () => null);
    core.handle(PROCESS_RESTART, () => null);
    const running = page.downloadAndInstall();
    await settle();
    core.send(PROGRESS, { event: 'Started', data: { contentLength: null } });
    core.send(PROGRESS, { event: 'Progress', data: { chunkLength: 5000 } });
    expect(page.state.progress).toBe(0);
    download.resolve(null);
    await settle();
    expect(page.state.progress).toBe(100);
    await vi.runAllTimersAsync();
    await running;
  });

  it('a refused install ends in error and keeps the noted version', async () => {
    vi.useFakeTimers();
    const page = await findUpdate();
    core.handle(UPDATER_DOWNLOAD, () => null);
    core.handle(UPDATER_INSTALL, () => {
      throw 'Update signature does not match the downloaded file';
    });
    const running = page.downloadAndInstall();
    await vi.runAllTimersAsync();
    await running;
    expect(page.state).toMatchObject({
      status: 'error',
      errorMessage: 'Update signature does not match the downloaded file',
    });
    expect(core.calls(PROCESS_RESTART)).toHaveLength(0);
    expect(localStorage.getItem(PENDING_UPDATE_VERSION_KEY)).toBe('2.53.0');
  });

  it('an asked-for check that finds nothing returns to idle after 3 s; a silent one stays', async () => {
    vi.useFakeTimers();
    const page = await freshPage();
    core.handle(UPDATER_CHECK, () => null);
    await page.checkForUpdate(false);
    expect(page.state.status).toBe('up-to-date');
    await vi.advanceTimersByTimeAsync(3000);
    expect(page.state.status).toBe('idle');
    await page.checkForUpdate(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(page.state.status).toBe('up-to-date');
  });

  it('a portable copy never calls the updater', async () => {
    const page = await freshPage();
    core.handle('is_portable', () => true);
    core.handle(UPDATER_CHECK, () => ({ version: '9.0.0' }));
    await page.checkForUpdate();
    await page.downloadAndInstall();
    expect(core.calls('is_portable')).toHaveLength(1);
    expect(core.calls(UPDATER_CHECK)).toHaveLength(0);
    expect(core.calls(UPDATER_DOWNLOAD)).toHaveLength(0);
  });
});

describe('takePendingUpdateVersion', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['2.53.0', '2.53.0', '2.53.0'],
    ['2.53.0', '2.52.1', null],
    [null, '2.53.0', null],
  ])('stored %s, running %s: %s, and the key is gone', (stored, running, expected) => {
    if (stored !== null) localStorage.setItem(PENDING_UPDATE_VERSION_KEY, stored);
    expect(takePendingUpdateVersion(running)).toBe(expected);
    expect(localStorage.getItem(PENDING_UPDATE_VERSION_KEY)).toBeNull();
    expect(takePendingUpdateVersion(running)).toBeNull();
  });

  it('storage that refuses access counts as empty', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(takePendingUpdateVersion('2.53.0')).toBeNull();
    vi.restoreAllMocks();
  });
});
