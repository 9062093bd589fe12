// Forwards the page's console errors and uncaught failures into the diagnostic log.

import { recordDiagnostic } from './diagnostics';
import { firstLineClipped, formatConsoleArgs, valueToText } from './text';

let installed = false;

export function installErrorForwarding(): void {
  if (installed) return;
  installed = true;

  const previousError = console.error;
  console.error = (...args: unknown[]) => {
    previousError.apply(console, args);
    try {
      recordDiagnostic('console', formatConsoleArgs(args), undefined, 'error');
    } catch {
      // A failing recorder must not turn one error into two.
    }
  };

  window.addEventListener('error', (event: ErrorEvent) => {
    recordDiagnostic(
      'runtime',
      firstLineClipped(errorEventText(event)),
      errorLocation(event),
      'error',
    );
  });

  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    const text =
      reason instanceof Error ? valueToText(reason) : firstLineClipped(valueToText(reason));
    recordDiagnostic(
      'runtime',
      'unhandledrejection: ' + firstLineClipped(text),
      undefined,
      'error',
    );
  });
}

function errorEventText(event: ErrorEvent): string {
  if (event.error instanceof Error) return valueToText(event.error);
  if (event.message) return event.message;
  return 'uncaught error';
}

function errorLocation(event: ErrorEvent): Record<string, string | number> {
  const detail: Record<string, string | number> = {};
  if (event.filename) detail.source = event.filename;
  if (event.lineno) detail.line = event.lineno;
  if (event.colno) detail.col = event.colno;
  return detail;
}
