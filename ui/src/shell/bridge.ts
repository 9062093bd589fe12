// Page side of the core's command channel and event bus.
//
// Commands travel as POST requests to our own scheme under IPC_PREFIX: the core
// learns the calling web view from the request itself, so a page can never claim
// to be another window. Events arrive through window.__quilloraEvent, which the
// core calls with a JSON-encoded name and payload.

export const IPC_PREFIX = '/__ipc/';
export const SHELL_OP_PREFIX = 'shell.';

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;
export type UnlistenFn = () => void;

interface QuilloraGlobal {
  __quilloraEvent?: (name: string, payload: unknown) => void;
}

interface Registration {
  handler: EventHandler<never>;
}

/** The page's handlers of one event, and the core's subscription that feeds them. */
interface Channel {
  registrations: Set<Registration>;
  subscribed: Promise<void>;
}

const channels = new Map<string, Channel>();

/** True when the page runs inside the desktop shell (served from our app scheme). */
export function isInShell(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'app:';
}

function dispatchEvent(name: string, payload: unknown): void {
  const channel = channels.get(name);
  if (!channel) return;
  for (const { handler } of [...channel.registrations]) {
    try {
      (handler as EventHandler<unknown>)({ event: name, payload });
    } catch (error) {
      console.error(`Failed to handle event ${name}:`, error);
    }
  }
}

if (typeof window !== 'undefined') {
  (window as unknown as QuilloraGlobal).__quilloraEvent = dispatchEvent;
}

function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  return error instanceof Error ? error.message : String(error);
}

const JSON_HEADERS = { 'content-type': 'application/json' };

/**
 * The largest command body (an 8K RGBA frame is 132.7 MB). Checked here, before sending:
 * the web view hands a body to the core only once it has buffered all of it, so the core's
 * own check of the same cap (for bodies that do not come through this bridge) is the second
 * line and cannot spare that memory.
 */
export const MAX_REQUEST_BODY = 160 * 1024 * 1024;

function bodySize(body: BodyInit): number {
  if (typeof body !== 'string') return (body as ArrayBuffer | Uint8Array).byteLength;
  // UTF-8 takes at most three bytes per UTF-16 unit; count exactly only near the cap.
  return body.length * 3 <= MAX_REQUEST_BODY ? body.length : new TextEncoder().encode(body).length;
}

async function call<T>(
  name: string,
  body: () => BodyInit,
  headers: Record<string, string>,
  read: (response: Response) => Promise<T>,
): Promise<T> {
  try {
    const payload = body();
    if (bodySize(payload) > MAX_REQUEST_BODY) {
      throw `Request body is larger than the limit of ${MAX_REQUEST_BODY} bytes`;
    }
    const response = await fetch(IPC_PREFIX + encodeURIComponent(name), {
      method: 'POST',
      body: payload,
      headers,
      cache: 'no-store',
    });
    if (!response.ok) throw await response.text();
    return await read(response);
  } catch (error) {
    // A rejection carries one plain text, like every failed command.
    throw failureText(error);
  }
}

async function readJson<T>(response: Response): Promise<T> {
  const text = await response.text();
  return (text === '' ? null : JSON.parse(text)) as T;
}

/** Calls a named command with one object of arguments; resolves with its JSON reply. */
export function invoke<T = unknown>(name: string, args: object = {}): Promise<T> {
  return call(name, () => JSON.stringify(args), JSON_HEADERS, readJson<T>);
}

/** Calls a command whose reply is raw bytes (a frame); arguments travel as JSON. */
export function invokeForBytes(name: string, args: object = {}): Promise<ArrayBuffer> {
  return call(
    name,
    () => JSON.stringify(args),
    JSON_HEADERS,
    (response) => response.arrayBuffer(),
  );
}

/** Sends raw bytes as the body of a command, with request headers. */
export function invokeWithBytes<T = unknown>(
  name: string,
  body: ArrayBuffer | Uint8Array<ArrayBuffer>,
  headers: Record<string, string> = {},
): Promise<T> {
  return call(
    name,
    () => body,
    { ...headers, 'content-type': 'application/octet-stream' },
    readJson<T>,
  );
}

// Subscription changes reach the core one at a time: an unlisten followed at once by a listen
// of the same event must not arrive the other way round and leave the window deaf to it.
let subscriptionQueue: Promise<unknown> = Promise.resolve();

function sendSubscription(operation: 'listen' | 'unlisten', name: string): Promise<void> {
  const sent = subscriptionQueue.then(() =>
    invoke<void>(SHELL_OP_PREFIX + 'event.' + operation, { event: name }),
  );
  subscriptionQueue = sent.catch(() => undefined);
  return sent;
}

function openChannel(name: string): Channel {
  const channel: Channel = { registrations: new Set(), subscribed: Promise.resolve() };
  if (isInShell()) {
    channel.subscribed = sendSubscription('listen', name).catch((error: unknown) => {
      // Forget the channel, so that the next listen asks the core again.
      if (channels.get(name) === channel) channels.delete(name);
      throw error;
    });
  }
  channels.set(name, channel);
  return channel;
}

/** Listens to a named event of the event bus; every call is a registration of its own. */
export async function listen<T>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const channel = channels.get(name) ?? openChannel(name);
  const registration: Registration = { handler: handler as EventHandler<never> };
  channel.registrations.add(registration);
  try {
    await channel.subscribed;
  } catch (error) {
    channel.registrations.delete(registration);
    throw error;
  }
  return () => {
    if (!channel.registrations.delete(registration)) return;
    if (channel.registrations.size > 0 || channels.get(name) !== channel) return;
    channels.delete(name);
    if (isInShell()) sendSubscription('unlisten', name).catch(() => undefined);
  };
}

/** Emits an event to every window (this one included), relayed by the core in order. */
export function emit(name: string, payload?: unknown): Promise<void> {
  return invoke(SHELL_OP_PREFIX + 'event.emit', { event: name, payload: payload ?? null });
}

/** Emits an event to the window with the given label only. */
export function emitTo(label: string, name: string, payload?: unknown): Promise<void> {
  return invoke(SHELL_OP_PREFIX + 'event.emit_to', {
    target: label,
    event: name,
    payload: payload ?? null,
  });
}

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}

/** The shell's operations on the calling window. Positions and sizes are logical pixels. */
export const currentWindow = {
  show: (): Promise<void> => invoke(SHELL_OP_PREFIX + 'window.show'),
  hide: (): Promise<void> => invoke(SHELL_OP_PREFIX + 'window.hide'),
  close: (): Promise<void> => invoke(SHELL_OP_PREFIX + 'window.close'),
  setFocus: (): Promise<void> => invoke(SHELL_OP_PREFIX + 'window.set_focus'),
  setAlwaysOnTop: (value: boolean): Promise<void> =>
    invoke(SHELL_OP_PREFIX + 'window.set_always_on_top', { value }),
  setIgnoreCursorEvents: (value: boolean): Promise<void> =>
    invoke(SHELL_OP_PREFIX + 'window.set_ignore_cursor_events', { value }),
  setPosition: (x: number, y: number): Promise<void> =>
    invoke(SHELL_OP_PREFIX + 'window.set_position', { x, y }),
  setSize: (width: number, height: number): Promise<void> =>
    invoke(SHELL_OP_PREFIX + 'window.set_size', { width, height }),
  /** From where the drag began (screen, logical pixels), so the grabbed point stays put. */
  startDragging: (from?: { x: number; y: number }): Promise<void> =>
    invoke(SHELL_OP_PREFIX + 'window.start_dragging', from ?? {}),
  label: (): Promise<string> => invoke<string>(SHELL_OP_PREFIX + 'window.label'),
  scaleFactor: (): Promise<number> => invoke<number>(SHELL_OP_PREFIX + 'window.scale_factor'),
  outerPosition: (): Promise<PhysicalPosition> =>
    invoke<PhysicalPosition>(SHELL_OP_PREFIX + 'window.outer_position'),
  innerSize: (): Promise<PhysicalSize> =>
    invoke<PhysicalSize>(SHELL_OP_PREFIX + 'window.inner_size'),
  isVisible: (): Promise<boolean> => invoke<boolean>(SHELL_OP_PREFIX + 'window.is_visible'),
  isFocused: (): Promise<boolean> => invoke<boolean>(SHELL_OP_PREFIX + 'window.is_focused'),
};

/** The address under which the core's image scheme serves a file of the temporary image folder. */
export function imageUrl(path: string): string {
  return 'quillora://localhost/' + encodeURIComponent(path);
}
