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

const listeners = new Map<string, Set<EventHandler<never>>>();

/** True when the page runs inside the desktop shell (served from our app scheme). */
export function isInShell(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'app:';
}

function dispatchEvent(name: string, payload: unknown): void {
  const set = listeners.get(name);
  if (!set) return;
  for (const handler of [...set]) {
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

async function post(name: string, body: BodyInit, headers: Record<string, string>) {
  let response: Response;
  try {
    response = await fetch(IPC_PREFIX + encodeURIComponent(name), {
      method: 'POST',
      body,
      headers,
      cache: 'no-store',
    });
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
  if (!response.ok) {
    // A rejection carries one plain text, like every failed command.
    throw await response.text();
  }
  return response;
}

/** Calls a named command with one object of arguments; resolves with its JSON reply. */
export async function invoke<T = unknown>(name: string, args: object = {}): Promise<T> {
  const response = await post(name, JSON.stringify(args), {
    'content-type': 'application/json',
  });
  const text = await response.text();
  return (text === '' ? null : JSON.parse(text)) as T;
}

/** Calls a command whose reply is raw bytes (a frame); arguments travel as JSON. */
export async function invokeForBytes(name: string, args: object = {}): Promise<ArrayBuffer> {
  const response = await post(name, JSON.stringify(args), {
    'content-type': 'application/json',
  });
  return response.arrayBuffer();
}

/** Sends raw bytes as the body of a command, with request headers. */
export async function invokeWithBytes<T = unknown>(
  name: string,
  body: ArrayBuffer | Uint8Array<ArrayBuffer>,
  headers: Record<string, string> = {},
): Promise<T> {
  const response = await post(name, body, {
    ...headers,
    'content-type': 'application/octet-stream',
  });
  const text = await response.text();
  return (text === '' ? null : JSON.parse(text)) as T;
}

/** Listens to a named event of the event bus. */
export async function listen<T>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(handler as EventHandler<never>);
  if (set.size === 1 && isInShell()) {
    await invoke(SHELL_OP_PREFIX + 'event.listen', { event: name });
  }
  return () => {
    const current = listeners.get(name);
    if (!current) return;
    current.delete(handler as EventHandler<never>);
    if (current.size === 0) {
      listeners.delete(name);
      if (isInShell()) {
        invoke(SHELL_OP_PREFIX + 'event.unlisten', { event: name }).catch(() => undefined);
      }
    }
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
  label: (): Promise<string> => invoke<string>(SHELL_OP_PREFIX + 'window.label'),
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
  startDragging: (): Promise<void> => invoke(SHELL_OP_PREFIX + 'window.start_dragging'),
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
