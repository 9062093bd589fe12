import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { core } from './fakeBridge';
import { installErrorForwarding } from '../src/shell/errorForwarding';

vi.mock('../src/shell/bridge', () => import('./fakeBridge'));

const previousError = vi.fn();

function records() {
  return core.calls('append_diagnostic_event').map((args) => (args as { event: unknown }).event);
}

function rejection(reason?: unknown): Event {
  const event = new Event('unhandledrejection');
  if (arguments.length > 0) Object.defineProperty(event, 'reason', { value: reason });
  return event;
}

beforeAll(() => {
  console.error = previousError;
  installErrorForwarding();
  installErrorForwarding(); // a second install must not record twice
});

beforeEach(() => {
  vi.useFakeTimers({ now: 1_700_000_000_000 });
  core.reset();
  core.handle('append_diagnostic_event', () => null);
  previousError.mockClear();
});

afterEach(() => vi.useRealTimers());

describe('console.error forwarding', () => {
  it('runs the previous console.error first, then records one console event', () => {
    previousError.mockImplementation(() => expect(records()).toHaveLength(0));
    console.error('Failed to load settings view:', new Error('gone'), 7);
    expect(previousError).toHaveBeenCalledWith(
      'Failed to load settings view:',
      expect.any(Error),
      7,
    );
    expect(records()).toEqual([
      {
        ts: 1_700_000_000_000,
        level: 'error',
        category: 'console',
        message: 'Failed to load settings view: gone 7',
        detail: undefined,
      },
    ]);
  });

  it('records "(no message)" for a call without arguments', () => {
    console.error();
    expect(records()).toMatchObject([{ category: 'console', message: '(no message)' }]);
  });

  it('swallows a failing recorder', async () => {
    core.handle('append_diagnostic_event', () => {
      throw 'store unavailable';
    });
    expect(() => console.error('x')).not.toThrow();
    await vi.runAllTimersAsync();
  });

  it('records nothing outside the shell', () => {
    core.setInShell(false);
    console.error('x');
    expect(records()).toEqual([]);
    expect(previousError).toHaveBeenCalledWith('x');
  });
});

describe('uncaught errors', () => {
  it.each<[string, ErrorEventInit, string, Record<string, unknown>]>([
    [
      'an error object gives its first line and the location',
      {
        error: new Error('bad\n  at f()'),
        message: 'Uncaught Error: bad',
        filename: 'app.js',
        lineno: 3,
        colno: 9,
      },
      'bad',
      { source: 'app.js', line: 3, col: 9 },
    ],
    [
      'an error object without message gives its name',
      { error: new RangeError(''), filename: 'app.js', lineno: 0, colno: 4 },
      'RangeError',
      { source: 'app.js', col: 4 },
    ],
    [
      'without an error object the event message is used',
      { message: 'Script error.' },
      'Script error.',
      {},
    ],
    ['with neither a generic text is used', {}, 'uncaught error', {}],
  ])('%s', (_, init, message, detail) => {
    window.dispatchEvent(new ErrorEvent('error', init));
    expect(records()).toEqual([
      { ts: 1_700_000_000_000, level: 'error', category: 'runtime', message, detail },
    ]);
  });

  it('clips a long message', () => {
    window.dispatchEvent(new ErrorEvent('error', { error: new Error('e'.repeat(300)) }));
    expect(records()).toMatchObject([{ message: 'e'.repeat(159) + '\u2026' }]);
  });
});

describe('unhandled rejections', () => {
  it.each<[string, Event, string]>([
    ['an error gives its message', rejection(new Error('lost\nmore')), 'unhandledrejection: lost'],
    [
      'an error without message gives its name',
      rejection(new TypeError('')),
      'unhandledrejection: TypeError',
    ],
    ['no reason gives nothing after the prefix', rejection(), 'unhandledrejection: '],
    [
      'a string reason',
      rejection('Command foo not found'),
      'unhandledrejection: Command foo not found',
    ],
    ['an object reason gives its JSON', rejection({ code: 5 }), 'unhandledrejection: {"code":5}'],
    [
      'the prefix is not counted when clipping',
      rejection('r'.repeat(200)),
      'unhandledrejection: ' + 'r'.repeat(159) + '\u2026',
    ],
  ])('%s', (_, event, message) => {
    window.dispatchEvent(event);
    expect(records()).toEqual([
      { ts: 1_700_000_000_000, level: 'error', category: 'runtime', message, detail: undefined },
    ]);
  });
});
