import { describe, expect, it } from 'vitest';
import type { Shortcuts } from '../shell/commands';
import {
  defaultShortcuts,
  findShortcutConflicts,
  hasBlockingConflict,
  normalizeAccelerator,
  recordStep,
  type RecorderKey,
} from './shortcuts';

const key = (
  k: string,
  code: string,
  mods: Partial<Pick<RecorderKey, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>> = {},
): RecorderKey => ({
  key: k,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

const ctrlShift = { ctrlKey: true, shiftKey: true };

describe('the shortcut recorder', () => {
  it.each([
    [
      'Ctrl+Shift+1 names the digit, not the shifted sign',
      key('!', 'Digit1', ctrlShift),
      'Ctrl+Shift+1',
    ],
    ['a letter by its physical key', key('Q', 'KeyQ', ctrlShift), 'Ctrl+Shift+Q'],
    ['a letter on another layout', key('ф', 'KeyA', { altKey: true }), 'Alt+A'],
    ['Alt with a letter the layout changes', key('å', 'KeyA', { altKey: true }), 'Alt+A'],
    ['F9 alone', key('F9', 'F9'), 'F9'],
    ['F13 alone is recorded (and refused later)', key('F13', 'F13'), 'F13'],
    ['an arrow', key('ArrowUp', 'ArrowUp', { altKey: true }), 'Alt+Up'],
    ['the space bar', key(' ', 'Space', { ctrlKey: true }), 'Ctrl+Space'],
    ['a volume key', key('AudioVolumeUp', 'AudioVolumeUp', { ctrlKey: true }), 'Ctrl+VolumeUp'],
    ['a named key as the browser names it', key('Home', 'Home', { altKey: true }), 'Alt+Home'],
    ['punctuation upper-cased as it comes', key(';', 'Semicolon', { ctrlKey: true }), 'Ctrl+;'],
    [
      'every modifier in order',
      key('K', 'KeyK', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }),
      'Ctrl+Alt+Shift+Super+K',
    ],
  ])('%s', (_name, event, keys) => {
    expect(recordStep(event)).toEqual({ kind: 'combo', keys });
  });

  it.each([
    ['Esc cancels', key('Escape', 'Escape'), { kind: 'cancel' }],
    ['Backspace clears', key('Backspace', 'Backspace'), { kind: 'clear' }],
    ['Delete clears', key('Delete', 'Delete'), { kind: 'clear' }],
    ['a letter alone is ignored', key('a', 'KeyA'), { kind: 'ignore' }],
    ['Enter alone is ignored', key('Enter', 'Enter'), { kind: 'ignore' }],
    [
      'held modifiers show progress',
      key('Shift', 'ShiftLeft', ctrlShift),
      { kind: 'progress', text: 'Ctrl+Shift+...' },
    ],
    [
      'Ctrl with Esc is a combination',
      key('Escape', 'Escape', { ctrlKey: true }),
      { kind: 'combo', keys: 'Ctrl+Escape' },
    ],
  ])('%s', (_name, event, step) => {
    expect(recordStep(event)).toEqual(step);
  });

  it('writes Command for the Meta key on macOS', () => {
    expect(recordStep(key('k', 'KeyK', { metaKey: true }), true)).toEqual({
      kind: 'combo',
      keys: 'Command+K',
    });
  });
});

describe('accelerator comparison', () => {
  it.each([
    ['Ctrl+Shift+D', 'CTRL+SHIFT+D'],
    [' shift + control + d ', 'CTRL+SHIFT+D'],
    ['Super+Alt+KeyA', 'META+ALT+A'],
    ['CmdOrCtrl+Digit1', 'CTRL+1'],
    ['Alt+ArrowLeft', 'ALT+LEFT'],
    ['Ctrl++', null],
    ['Ctrl+A+B', null],
    ['Ctrl+Shift', null],
    ['', null],
  ])('%s compares as %s', (text, canonical) => {
    expect(normalizeAccelerator(text)).toBe(canonical);
  });
});

describe('conflict checks', () => {
  const bindings: Shortcuts = defaultShortcuts(false);

  it.each([
    ['Ctrl+Z for zoom', 'Ctrl+Z', ['session:help.undo', 'system'], false],
    ['the annotation toggle for zoom', 'ctrl+shift+d', ['duplicate:toggleDrawing'], true],
    ['redo by its second key', 'Ctrl+Y', ['session:help.redo'], false],
    ['a letter alone', 'A', ['invalid'], true],
    ['F13 alone', 'F13', ['invalid'], true],
    ['F12 alone', 'F12', [], false],
    ['Alt+F4', 'Alt+F4', ['system'], false],
    ['an unused combination', 'Ctrl+Alt+P', [], false],
  ])('%s', (_name, text, kinds, blocks) => {
    const conflicts = findShortcutConflicts(text, 'zoom', bindings);
    expect(conflicts.map((c) => [c.kind, c.nameKey ?? c.action].filter(Boolean).join(':'))).toEqual(
      kinds,
    );
    expect(hasBlockingConflict(conflicts)).toBe(blocks);
  });

  it('does not count the action itself or empty bindings as duplicates', () => {
    const some = { ...bindings, clearDrawing: '' };
    expect(findShortcutConflicts('Alt+Shift+Z', 'zoom', some)).toEqual([]);
  });
});
