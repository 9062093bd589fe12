// The shortcut editor's rules: comparing accelerator texts, the checks a new binding
// goes through before it is saved, and the combination a key press records.

import type { Shortcuts } from '../shell/commands';
import { SHORTCUT_ACTIONS } from './pageState';

export type ShortcutAction = keyof Shortcuts;
export type ConflictKind = 'invalid' | 'duplicate' | 'session' | 'system' | 'unavailable';

export interface ShortcutConflict {
  kind: ConflictKind;
  keys: string;
  /** The other action, for "duplicate". */
  action?: ShortcutAction;
  /** The message key naming the in-session use, for "session". */
  nameKey?: string;
}

const ARROWS: Readonly<Record<string, string>> = {
  ARROWUP: 'UP',
  ARROWDOWN: 'DOWN',
  ARROWLEFT: 'LEFT',
  ARROWRIGHT: 'RIGHT',
};

/** A key token in upper case with the browser's spellings folded; null when empty. */
export function normalizeShortcutKey(token: string): string | null {
  const trimmed = token.trim();
  if (trimmed === '' || trimmed === '+') return null;
  const upper = trimmed.toUpperCase();
  const letter = /^KEY([A-Z])$/.exec(upper);
  if (letter) return letter[1]!;
  const digit = /^DIGIT([0-9])$/.exec(upper);
  if (digit) return digit[1]!;
  return ARROWS[upper] ?? upper;
}

type Modifier = 'META' | 'CTRL' | 'ALT' | 'SHIFT';
const MODIFIER_ORDER: readonly Modifier[] = ['META', 'CTRL', 'ALT', 'SHIFT'];

function modifierOf(token: string, mac: boolean): Modifier | null {
  switch (token) {
    case 'CONTROL':
    case 'CTRL':
      return 'CTRL';
    case 'OPTION':
    case 'ALT':
      return 'ALT';
    case 'SHIFT':
      return 'SHIFT';
    case 'COMMAND':
    case 'CMD':
    case 'META':
    case 'SUPER':
      return 'META';
    case 'COMMANDORCONTROL':
    case 'COMMANDORCTRL':
    case 'CMDORCTRL':
    case 'CMDORCONTROL':
      return mac ? 'META' : 'CTRL';
    default:
      return null;
  }
}

/** The canonical form used to compare bindings ("CTRL+SHIFT+D"); null when unparsable. */
export function normalizeAccelerator(text: string, mac = false): string | null {
  const modifiers = new Set<Modifier>();
  let key: string | null = null;
  for (const raw of text.split('+')) {
    const token = raw.trim();
    if (token === '') return null;
    const modifier = modifierOf(token.toUpperCase(), mac);
    if (modifier) {
      modifiers.add(modifier);
      continue;
    }
    if (key !== null) return null;
    key = normalizeShortcutKey(token);
    if (key === null) return null;
  }
  if (key === null) return null;
  return [...MODIFIER_ORDER.filter((m) => modifiers.has(m)), key].join('+');
}

/** A binding needs a modifier, unless it is a lone F1 to F12. */
export function isAcceleratorAllowed(canonical: string): boolean {
  const parts = canonical.split('+');
  if (parts.length > 1) return true;
  return /^F([1-9]|1[0-2])$/.test(parts[0] ?? '');
}

export interface SessionShortcut {
  nameKey: string;
  keys: readonly string[];
}

const SESSION_SHORTCUTS: readonly SessionShortcut[] = [
  { nameKey: 'help.undo', keys: ['Ctrl+Z'] },
  { nameKey: 'help.redo', keys: ['Ctrl+Shift+Z', 'Ctrl+Y'] },
  { nameKey: 'help.copy', keys: ['Ctrl+C'] },
  { nameKey: 'help.paste', keys: ['Ctrl+V'] },
  { nameKey: 'settings.shortcutNameTextEdit', keys: ['Ctrl+X', 'Ctrl+A'] },
  { nameKey: 'help.pinReset', keys: ['Ctrl+0'] },
];

/** The keys the overlay itself uses while drawing; on macOS each also with Command. */
export function sessionShortcuts(mac: boolean): readonly SessionShortcut[] {
  if (!mac) return SESSION_SHORTCUTS;
  return SESSION_SHORTCUTS.map(({ nameKey, keys }) => ({
    nameKey,
    keys: keys.flatMap((k) => [k.replace('Ctrl', 'Command'), k]),
  }));
}

const WINDOWS_SYSTEM_SHORTCUTS = [
  'Ctrl+C',
  'Ctrl+V',
  'Ctrl+X',
  'Ctrl+Z',
  'Ctrl+Shift+Z',
  'Ctrl+A',
  'Ctrl+S',
  'Ctrl+F',
  'Ctrl+P',
  'Ctrl+N',
  'Ctrl+T',
  'Ctrl+W',
  'Ctrl+R',
  'Ctrl+Shift+T',
  'Ctrl+Shift+N',
  'Ctrl+Shift+Esc',
  'Alt+F4',
  'Alt+Tab',
  'Alt+Shift+Tab',
  'Alt+Space',
];

const MAC_SYSTEM_SHORTCUTS = [
  ...['C', 'V', 'X', 'Z', 'Shift+Z', 'A', 'S', 'F', 'P', 'N', 'T', 'W', 'Q', 'H', 'M'],
  ...['Space', 'Tab', 'Shift+3', 'Shift+4', 'Shift+5', 'Shift+T', 'Shift+N'],
]
  .map((k) => `Command+${k}`)
  .concat(['Control+Command+Q', 'Control+Up', 'Control+Down']);

export function systemShortcuts(mac: boolean): readonly string[] {
  return mac ? MAC_SYSTEM_SHORTCUTS : WINDOWS_SYSTEM_SHORTCUTS;
}

/** Everything that speaks against binding `text` to `action`, in the order shown. */
export function findShortcutConflicts(
  text: string,
  action: ShortcutAction,
  shortcuts: Shortcuts,
  mac = false,
): ShortcutConflict[] {
  const canonical = normalizeAccelerator(text, mac);
  if (canonical === null || !isAcceleratorAllowed(canonical))
    return [{ kind: 'invalid', keys: text }];
  const same = (other: string) => normalizeAccelerator(other, mac) === canonical;
  const conflicts: ShortcutConflict[] = [];
  for (const other of SHORTCUT_ACTIONS) {
    const binding = shortcuts[other];
    if (other !== action && binding.trim() !== '' && same(binding)) {
      conflicts.push({ kind: 'duplicate', action: other, keys: binding });
    }
  }
  for (const entry of sessionShortcuts(mac)) {
    const hit = entry.keys.find(same);
    if (hit !== undefined) conflicts.push({ kind: 'session', keys: hit, nameKey: entry.nameKey });
  }
  if (systemShortcuts(mac).some(same)) conflicts.push({ kind: 'system', keys: text });
  return conflicts;
}

export function hasBlockingConflict(conflicts: readonly ShortcutConflict[]): boolean {
  return conflicts.some((c) => c.kind === 'invalid' || c.kind === 'duplicate');
}

export function defaultShortcuts(mac: boolean): Shortcuts {
  const mod = mac ? 'Command' : 'Ctrl';
  return {
    toggleDrawing: `${mod}+Shift+D`,
    clearDrawing: `${mod}+Shift+C`,
    togglePenetration: `${mod}+Shift+X`,
    screenshot: 'Alt+S',
    pinFromClipboard: 'Alt+D',
    zoom: 'Alt+Shift+Z',
  };
}

/** The parts of a keyboard event the recorder reads. */
export interface RecorderKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export type RecordStep =
  | { kind: 'cancel' }
  | { kind: 'clear' }
  | { kind: 'progress'; text: string }
  | { kind: 'ignore' }
  | { kind: 'combo'; keys: string };

const KEY_NAMES: Readonly<Record<string, string>> = {
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
  ' ': 'Space',
  AudioVolumeUp: 'VolumeUp',
  AudioVolumeDown: 'VolumeDown',
  AudioVolumeMute: 'VolumeMute',
};

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);

/**
 * The name written for the pressed key. Letters and digits are named by the physical key,
 * so Shift or a keyboard layout cannot turn "1" into "!".
 */
export function recordedKeyName(event: Pick<RecorderKey, 'key' | 'code'>): string {
  const letter = /^Key([A-Z])$/.exec(event.code);
  if (letter) return letter[1]!;
  const digit = /^Digit([0-9])$/.exec(event.code);
  if (digit) return digit[1]!;
  const named = KEY_NAMES[event.key];
  if (named) return named;
  return event.key.length === 1 ? event.key.toUpperCase() : event.key;
}

/** What one key press does while a row records. */
export function recordStep(event: RecorderKey, mac = false): RecordStep {
  const modifiers: string[] = [];
  if (event.ctrlKey) modifiers.push('Ctrl');
  if (event.altKey) modifiers.push('Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (event.metaKey) modifiers.push(mac ? 'Command' : 'Super');
  const bare = modifiers.length === 0;
  if (bare && event.key === 'Escape') return { kind: 'cancel' };
  if (bare && (event.key === 'Backspace' || event.key === 'Delete')) return { kind: 'clear' };
  if (MODIFIER_KEYS.has(event.key)) return { kind: 'progress', text: `${modifiers.join('+')}+...` };
  if (bare && !/^F\d{1,2}$/.test(event.key)) return { kind: 'ignore' };
  return { kind: 'combo', keys: [...modifiers, recordedKeyName(event)].join('+') };
}
