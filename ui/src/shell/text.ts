// Text helpers for turning arbitrary page values into short diagnostic messages.

const CLIP_LIMIT = 160;
const ELLIPSIS = '\u2026';

/** A readable text for any value: an error's message (or name), a string as is, else JSON. */
export function valueToText(value: unknown): string {
  if (value instanceof Error) return value.message || value.name;
  if (typeof value === 'string') return value;
  try {
    // JSON.stringify yields undefined for undefined, functions and symbols.
    return JSON.stringify(value) ?? '';
  } catch {
    return String(value);
  }
}

/** The first line of a text, clipped to 160 UTF-16 units with a trailing ellipsis. */
export function firstLineClipped(text: string): string {
  const lineEnd = text.indexOf('\n');
  let line = lineEnd < 0 ? text : text.slice(0, lineEnd);
  if (lineEnd >= 0 && line.endsWith('\r')) line = line.slice(0, -1);
  if (line.length <= CLIP_LIMIT) return line;
  let cut = CLIP_LIMIT - 1;
  // Never leave half a surrogate pair behind: cut before the pair instead.
  if (isHighSurrogate(line.charCodeAt(cut - 1)) && isLowSurrogate(line.charCodeAt(cut))) cut -= 1;
  return line.slice(0, cut) + ELLIPSIS;
}

/** One message line for the arguments of a console call. */
export function formatConsoleArgs(args: readonly unknown[]): string {
  if (args.length === 0) return '(no message)';
  return firstLineClipped(args.map(valueToText).join(' '));
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}
