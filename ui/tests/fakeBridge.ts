// Stands in for the native core behind the bridge: command handlers and the event bus.

import { vi } from 'vitest';
import type { EventHandler, UnlistenFn } from '../src/shell/bridge';

type CommandHandler = (args: Record<string, unknown>) => unknown;

export const SHELL_OP_PREFIX = 'shell.';
const handlers = new Map<string, CommandHandler>();
const listeners = new Map<string, Set<EventHandler<unknown>>>();
let inShell = true;
let listenFailure: unknown = null;

export const invoke = vi.fn(async (name: string, args: object = {}): Promise<unknown> => {
  const handler = handlers.get(name);
  // The core's own refusal text for a command it does not know.
  if (!handler) throw `Command ${name} not found`;
  return handler(args as Record<string, unknown>);
});

export const listen = vi.fn(
  async <T>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> => {
    if (listenFailure !== null) throw listenFailure;
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(handler as EventHandler<unknown>);
    return () => set.delete(handler as EventHandler<unknown>);
  },
);

export const emit = vi.fn(async (_name: string, _payload?: unknown) => undefined);
export const emitTo = vi.fn(async () => undefined);

const windowOp =
  <T>(name: string) =>
  (args: object = {}): Promise<T> =>
    invoke(SHELL_OP_PREFIX + 'window.' + name, args) as Promise<T>;

/** The calling window's operations, answered by handlers named "shell.window.<op>". */
export const currentWindow = {
  scaleFactor: () => windowOp<number>('scale_factor')(),
  outerPosition: () => windowOp<{ x: number; y: number }>('outer_position')(),
  innerSize: () => windowOp<{ width: number; height: number }>('inner_size')(),
  setPosition: (x: number, y: number) => windowOp<void>('set_position')({ x, y }),
  setSize: (width: number, height: number) => windowOp<void>('set_size')({ width, height }),
  isFocused: () => windowOp<boolean>('is_focused')(),
};

export function isInShell(): boolean {
  return inShell;
}

export const core = {
  handle(name: string, handler: CommandHandler): void {
    handlers.set(name, handler);
  },
  /** Delivers an event from the core to the page. */
  send(name: string, payload?: unknown): void {
    for (const handler of [...(listeners.get(name) ?? [])]) handler({ event: name, payload });
  },
  listenerCount(name: string): number {
    return listeners.get(name)?.size ?? 0;
  },
  failListen(error: unknown): void {
    listenFailure = error;
  },
  setInShell(value: boolean): void {
    inShell = value;
  },
  /** Calls of one command, as their argument objects. */
  calls(name: string): unknown[] {
    return invoke.mock.calls.filter(([called]) => called === name).map(([, args]) => args);
  },
  reset(): void {
    handlers.clear();
    listeners.clear();
    inShell = true;
    listenFailure = null;
    invoke.mockClear();
    listen.mockClear();
  },
};

/** A promise with its settle functions, for answers that arrive late. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
