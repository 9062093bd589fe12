import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Bridge = typeof import('../src/shell/bridge');

interface Request {
  name: string;
  args: Record<string, unknown>;
  answer: () => void;
}

let bridge: Bridge;
let requests: { name: string; args: Record<string, unknown> }[];
let held: Request[];
let holdRequests: boolean;
let subscribed: Set<string>;
let reply: (name: string) => Response;

// The core's side of the channel: subscriptions are applied when a request is handled.
function handle(name: string, args: Record<string, unknown>): Response {
  if (name === 'shell.event.listen' || name === 'shell.event.unlisten') {
    const answer = reply(name);
    if (!answer.ok) return answer;
    if (name === 'shell.event.listen') subscribed.add(args.event as string);
    else subscribed.delete(args.event as string);
    return new Response('null');
  }
  return reply(name);
}

function fakeFetch(url: string, init: RequestInit): Promise<Response> {
  const name = decodeURIComponent(url.slice('/__ipc/'.length));
  const args = JSON.parse(init.body as string) as Record<string, unknown>;
  requests.push({ name, args });
  if (!holdRequests) return Promise.resolve(handle(name, args));
  return new Promise((resolve) => {
    held.push({ name, args, answer: () => resolve(handle(name, args)) });
  });
}

/** Handles the waiting requests newest first, as a core that took them in any order might. */
async function answerNewestFirst(): Promise<void> {
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    const next = held.pop();
    if (!next) return;
    next.answer();
  }
}

function deliver(name: string, payload: unknown): void {
  (window as unknown as { __quilloraEvent: (n: string, p: unknown) => void }).__quilloraEvent(
    name,
    payload,
  );
}

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => 'resolved',
    (error) => error,
  );

beforeEach(async () => {
  requests = [];
  held = [];
  holdRequests = false;
  subscribed = new Set();
  reply = () => new Response('null');
  vi.stubGlobal('location', { protocol: 'app:' });
  vi.stubGlobal('fetch', vi.fn(fakeFetch));
  vi.resetModules();
  bridge = await import('../src/shell/bridge');
});

afterEach(() => vi.unstubAllGlobals());

describe('commands', () => {
  it.each<[string, () => void, Record<string, unknown>, string | null]>([
    [
      'a refusal of the core',
      () => (reply = () => new Response('URL not allowed', { status: 400 })),
      {},
      'URL not allowed',
    ],
    [
      'a request that cannot be sent',
      () =>
        vi.stubGlobal(
          'fetch',
          vi.fn(() => Promise.reject(new TypeError('Load failed'))),
        ),
      {},
      'Load failed',
    ],
    ['a reply that is not JSON', () => (reply = () => new Response('<html>')), {}, null],
    ['arguments without a JSON form', () => undefined, { size: 10n }, null],
  ])('%s rejects with plain text', async (_, arrange, args, text) => {
    arrange();
    const error = await failure(bridge.invoke('open_url', args));
    expect(typeof error).toBe('string');
    if (text !== null) expect(error).toBe(text);
  });

  it('refuses a body past the cap before sending it, and sends one at the cap', async () => {
    const sent = vi.fn(() => Promise.resolve(new Response('null')));
    vi.stubGlobal('fetch', sent);
    const over = await failure(
      bridge.invokeWithBytes('submit_capture_frame', new Uint8Array(bridge.MAX_REQUEST_BODY + 1)),
    );
    expect(over).toBe('Request body is larger than the limit of 167772160 bytes');
    expect(sent).not.toHaveBeenCalled();
    await bridge.invokeWithBytes('submit_capture_frame', new Uint8Array(bridge.MAX_REQUEST_BODY));
    expect(sent).toHaveBeenCalledTimes(1);
  });

  it('sends emit and emit_to with the arguments the core reads', async () => {
    await bridge.emit('config-changed');
    await bridge.emitTo('settings', 'switch-tab', 'about');
    expect(requests).toEqual([
      { name: 'shell.event.emit', args: { event: 'config-changed', payload: null } },
      {
        name: 'shell.event.emit_to',
        args: { target: 'settings', event: 'switch-tab', payload: 'about' },
      },
    ]);
  });
});

describe('events', () => {
  it('a failed listen keeps no handler, and the next listen asks the core again', async () => {
    reply = () => new Response('bus down', { status: 400 });
    const lost = vi.fn();
    expect(await failure(bridge.listen('capture-ended', lost))).toBe('bus down');

    reply = () => new Response('null');
    const kept = vi.fn();
    await bridge.listen('capture-ended', kept);
    expect(subscribed.has('capture-ended')).toBe(true);
    deliver('capture-ended', null);
    expect(lost).not.toHaveBeenCalled();
    expect(kept).toHaveBeenCalledTimes(1);
  });

  it('every listen is a registration of its own', async () => {
    const handler = vi.fn();
    const first = await bridge.listen('config-changed', handler);
    const second = await bridge.listen('config-changed', handler);
    deliver('config-changed', 1);
    expect(handler).toHaveBeenCalledTimes(2);

    first();
    first();
    deliver('config-changed', 2);
    expect(handler).toHaveBeenCalledTimes(3);
    expect(subscribed.has('config-changed')).toBe(true);

    second();
    await answerNewestFirst();
    expect(subscribed.has('config-changed')).toBe(false);
    expect(requests.filter((r) => r.name === 'shell.event.unlisten')).toHaveLength(1);
  });

  it('an unlisten followed at once by a listen leaves the window subscribed', async () => {
    const stop = await bridge.listen('capture-started', () => undefined);
    holdRequests = true;
    stop();
    const handler = vi.fn();
    const listening = bridge.listen('capture-started', handler);
    await answerNewestFirst();
    await listening;
    expect(subscribed.has('capture-started')).toBe(true);
    deliver('capture-started', 4);
    expect(handler).toHaveBeenCalledWith({ event: 'capture-started', payload: 4 });
  });
});

describe('imageUrl', () => {
  it('carries the whole absolute path as one segment of the image scheme', () => {
    for (const path of [
      '/run/user/1000/Quillora/pin-1.png',
      '/tmp/Quillora-0/a b/#x?y=%41/capture-preview-2.bmp',
      '/home/用户/Quillora/pin-3.png',
    ]) {
      const url = new URL(bridge.imageUrl(path));
      expect(url.protocol).toBe('quillora:');
      expect(url.host).toBe('localhost');
      expect(url.search + url.hash).toBe('');
      const segment = url.pathname.slice(1);
      expect(segment).not.toContain('/');
      expect(decodeURIComponent(segment)).toBe(path);
    }
  });
});
