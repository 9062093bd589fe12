// Page side of the diagnostic event log and the build facts that decide self-updating.

import { isInShell } from './bridge';
import { command, type DiagnosticEvent, type DiagnosticLevel } from './commands';

/** True when the page runs inside the desktop shell, whose bridge takes the events. */
export function hasNativeBridge(): boolean {
  return isInShell();
}

/** Sends one event to the core's diagnostic log; fire and forget, never throws. */
export function recordDiagnostic(
  category: string,
  message: string,
  detail?: unknown,
  level: DiagnosticLevel = 'info',
): void {
  if (!hasNativeBridge()) return;
  try {
    const event: DiagnosticEvent = { ts: Date.now(), level, category, message, detail };
    command('append_diagnostic_event', { event }).catch(() => undefined);
  } catch {
    // Recording must never disturb the caller (it runs inside console.error).
  }
}

let portable: boolean | undefined;
let pendingPortable: Promise<boolean | undefined> | undefined;

/** Whether this copy runs in portable mode; undefined while that cannot be learnt. */
export function isPortableBuild(): Promise<boolean | undefined> {
  if (portable !== undefined) return Promise.resolve(portable);
  pendingPortable ??= command('is_portable')
    .then((answer) => {
      portable = answer === true;
      return portable;
    })
    .catch(() => undefined)
    .finally(() => {
      pendingPortable = undefined;
    });
  return pendingPortable;
}

/** Only an installed (non-portable) copy replaces itself with an update. */
export async function canSelfUpdate(): Promise<boolean> {
  return (await isPortableBuild()) === false;
}

/** A user action, recorded without waiting. */
export function recordAction(
  message: string,
  detail?: unknown,
  level: DiagnosticLevel = 'info',
): void {
  recordDiagnostic('action', message, detail, level);
}

/** A session change (modes, start, quit), recorded without waiting. */
export function recordSession(
  message: string,
  detail?: unknown,
  level: DiagnosticLevel = 'info',
): void {
  recordDiagnostic('session', message, detail, level);
}

/** Whether this desktop can start the program at login; a failed question counts as no. */
export async function hasAutostartSupport(): Promise<boolean> {
  try {
    return (await command('supports_autostart')) === true;
  } catch {
    return false;
  }
}
