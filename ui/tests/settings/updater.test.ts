import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred } from '../fakeBridge';
import { UPDATER_CHECK } from '../../src/shell/commands';
import { checkForUpdate, useUpdater } from '../../src/settings/updater';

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
