import { afterEach, describe, expect, expectTypeOf, it, vi } from 'vitest';
import {
  command,
  commandForBytes,
  commandWithBytes,
  type AppConfig,
  type CommandName,
  type RawFrame,
} from '../src/shell/commands';

interface Sent {
  name: string;
  body: BodyInit | null | undefined;
  headers: Record<string, string>;
}

let sent: Sent[] = [];

function answerWith(body: BodyInit | null): void {
  sent = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    sent.push({
      name: decodeURIComponent(url.slice('/__ipc/'.length)),
      body: init.body,
      headers: init.headers as Record<string, string>,
    });
    return Promise.resolve(new Response(body));
  });
}

afterEach(() => vi.unstubAllGlobals());

describe('command', () => {
  it('sends the name and the argument object, and resolves with the reply', async () => {
    answerWith('null');
    await command('set_toolbar_popup', { visible: true, x: 4 });
    expect(sent).toEqual([
      expect.objectContaining({ name: 'set_toolbar_popup', body: '{"visible":true,"x":4}' }),
    ]);
  });

  it('sends an empty object for a command without arguments', async () => {
    answerWith('{"configVersion":2}');
    const config = await command('get_config');
    expectTypeOf(config).toEqualTypeOf<AppConfig>();
    expect(sent[0]?.body).toBe('{}');
    expect(config.configVersion).toBe(2);
  });

  it('reads a raw frame reply as bytes', async () => {
    answerWith(new Uint8Array([2, 0, 0, 0]));
    const frame = await commandForBytes('zoom_capture');
    expectTypeOf(frame).toEqualTypeOf<RawFrame>();
    expect(new Uint8Array(frame)).toEqual(new Uint8Array([2, 0, 0, 0]));
  });

  it('sends a raw body with its headers', async () => {
    answerWith('null');
    await commandWithBytes('submit_capture_frame', new Uint8Array(4), { 'x-frame-width': '1' });
    expect(sent[0]?.headers).toMatchObject({
      'x-frame-width': '1',
      'content-type': 'application/octet-stream',
    });
  });

  it('refuses by type what the core would refuse', () => {
    // Only checked by the type check; the calls never run.
    const never = (): void => {
      // @ts-expect-error a required argument is missing
      void command('open_url');
      // @ts-expect-error an argument of the wrong kind
      void command('set_toolbar_visible', { visible: 1 });
      // @ts-expect-error a name the core does not know
      void command('open_URL', { url: '' });
      // @ts-expect-error a frame reply needs commandForBytes
      void command('zoom_capture');
      // @ts-expect-error a raw body needs commandWithBytes
      void command('submit_capture_frame');
    };
    expect(never).toBeTypeOf('function');
    expectTypeOf<'capture_copy'>().toMatchTypeOf<CommandName>();
  });
});
