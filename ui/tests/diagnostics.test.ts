import { beforeEach, describe, expect, it, vi } from 'vitest';
import { core, deferred } from './fakeBridge';
import {
  canSelfUpdate,
  hasNativeBridge,
  isPortableBuild,
  recordAction,
  recordDiagnostic,
  recordSession,
} from '../src/shell/diagnostics';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

beforeEach(() => core.reset());

describe('recordDiagnostic', () => {
  it('sends one event with the current time and the default level', () => {
    vi.useFakeTimers({ now: 1_234 });
    core.handle('append_diagnostic_event', () => null);
    recordDiagnostic('action', 'tool selected', { tool: 'pen' });
    recordDiagnostic('runtime', 'boom', undefined, 'error');
    expect(core.calls('append_diagnostic_event')).toEqual([
      {
        event: {
          ts: 1_234,
          level: 'info',
          category: 'action',
          message: 'tool selected',
          detail: { tool: 'pen' },
        },
      },
      {
        event: {
          ts: 1_234,
          level: 'error',
          category: 'runtime',
          message: 'boom',
          detail: undefined,
        },
      },
    ]);
    vi.useRealTimers();
  });

  it('records sessions and actions under their categories, with a level when given', () => {
    vi.useFakeTimers({ now: 7 });
    core.handle('append_diagnostic_event', () => null);
    recordSession('overlay mode changed', { from: 'hidden', to: 'drawing' });
    recordAction('toolbar pin toggle failed', { error: 'x' }, 'error');
    const sent = core.calls('append_diagnostic_event') as { event: Record<string, unknown> }[];
    expect(sent.map(({ event }) => [event.category, event.level, event.message])).toEqual([
      ['session', 'info', 'overlay mode changed'],
      ['action', 'error', 'toolbar pin toggle failed'],
    ]);
    vi.useRealTimers();
  });

  it('does nothing outside the shell and never throws when the core refuses', async () => {
    core.setInShell(false);
    expect(hasNativeBridge()).toBe(false);
    recordDiagnostic('ui', 'x');
    recordSession('x');
    expect(core.calls('append_diagnostic_event')).toEqual([]);
    core.setInShell(true);
    expect(() => recordDiagnostic('ui', 'x')).not.toThrow(); // no handler: the call rejects
    await Promise.resolve();
  });
});

describe('isPortableBuild and canSelfUpdate', () => {
  it('asks once, retries after a failure and keeps a successful answer', async () => {
    expect(await isPortableBuild()).toBeUndefined(); // "Command is_portable not found"
    expect(await canSelfUpdate()).toBe(false);

    const answer = deferred<boolean>();
    core.handle('is_portable', () => answer.promise);
    const first = isPortableBuild();
    const second = canSelfUpdate();
    answer.resolve(false);
    expect(await first).toBe(false);
    expect(await second).toBe(true);

    core.handle('is_portable', () => true);
    expect(await isPortableBuild()).toBe(false);
    expect(core.calls('is_portable')).toHaveLength(3); // two failed tries, then the one that counted
  });
});
