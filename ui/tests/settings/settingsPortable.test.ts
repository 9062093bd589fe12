import { describe, expect, it, vi } from 'vitest';
import { settingsPage } from './settingsPage';

vi.mock('../../src/shell/bridge', () => import('../fakeBridge'));

const { useCore, open, $, saves } = settingsPage();

describe('the settings view of a portable copy', () => {
  it('hides start at login in a portable copy and leaves the setting alone', async () => {
    useCore({ portable: true, registered: false });
    await open();
    expect($('[data-setting=autoStart]')).toBeNull();
    expect(saves()).toEqual([]);
  });
});
