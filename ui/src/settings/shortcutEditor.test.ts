import { describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { SaveShortcutsResult, Shortcuts } from '../shell/commands';
import { createShortcutEditor, MESSAGE_CLEAR_MS, type ShortcutIo } from './shortcutEditor';
import { defaultShortcuts } from './shortcuts';

function setup(reply: SaveShortcutsResult | Error = { ok: true, issues: [] }) {
  const stored: Shortcuts = { ...defaultShortcuts(false), zoom: 'Ctrl+Alt+Z' };
  const shortcuts = reactive<Shortcuts>({ ...stored });
  const timers: { fn: () => void; ms: number }[] = [];
  const io: ShortcutIo = {
    saveShortcuts: vi.fn(async () => {
      if (reply instanceof Error) throw reply;
      return reply;
    }),
    getConfig: vi.fn(async () => ({ shortcuts: stored })),
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
  };
  const editor = createShortcutEditor(shortcuts, () => false, io);
  const press = (key: string, code: string, mods: Partial<KeyboardEvent> = {}) =>
    editor.onKeyDown({
      key,
      code,
      ctrlKey: false,
      altKey: false,
      shiftKey: false,
      metaKey: false,
      preventDefault: vi.fn(),
      stopPropagation: vi.fn(),
      ...mods,
    } as unknown as KeyboardEvent);
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { editor, shortcuts, io, timers, press, flush };
}

describe('the shortcut editor', () => {
  it('lets keys pass untouched unless a row records', () => {
    const { editor } = setup();
    const event = { key: 'a', code: 'KeyA', preventDefault: vi.fn(), stopPropagation: vi.fn() };
    editor.onKeyDown(event as unknown as KeyboardEvent);
    expect(event.preventDefault).not.toHaveBeenCalled();
  });

  it('saves a clean combination at once and clears the message later', async () => {
    const { editor, shortcuts, io, timers, press, flush } = setup();
    editor.startRecording('zoom');
    press('Control', 'ControlLeft', { ctrlKey: true });
    expect(editor.state.progress).toBe('Ctrl+...');
    press('!', 'Digit1', { ctrlKey: true, shiftKey: true });
    await flush();
    expect(shortcuts.zoom).toBe('Ctrl+Shift+1');
    expect(io.saveShortcuts).toHaveBeenCalledWith(
      expect.objectContaining({ zoom: 'Ctrl+Shift+1' }),
    );
    expect(editor.state.message).toEqual({
      type: 'success',
      key: 'settings.shortcutsSaved',
      actions: [],
    });
    expect(timers.map((t) => t.ms)).toEqual([MESSAGE_CLEAR_MS]);
    timers[0]!.fn();
    expect(editor.state.message).toBeNull();
  });

  it('holds a warned combination until Use anyway', async () => {
    const { editor, shortcuts, io, press, flush } = setup();
    editor.startRecording('zoom');
    press('z', 'KeyZ', { ctrlKey: true });
    expect(editor.state.pending?.conflicts.map((c) => c.kind)).toEqual(['session', 'system']);
    expect(io.saveShortcuts).not.toHaveBeenCalled();
    await editor.useAnyway();
    await flush();
    expect(shortcuts.zoom).toBe('Ctrl+Z');
    expect(io.saveShortcuts).toHaveBeenCalledTimes(1);
  });

  it('never saves a duplicate', () => {
    const { editor, shortcuts, io, press } = setup();
    editor.startRecording('zoom');
    press('D', 'KeyD', { ctrlKey: true, shiftKey: true });
    expect(editor.state.pending?.conflicts).toEqual([
      { kind: 'duplicate', action: 'toggleDrawing', keys: 'Ctrl+Shift+D' },
    ]);
    expect(shortcuts.zoom).toBe('Ctrl+Alt+Z');
    expect(io.saveShortcuts).not.toHaveBeenCalled();
  });

  it.each([
    ['Escape', 'Escape', 'Ctrl+Alt+Z', 0],
    ['Backspace', 'Backspace', '', 1],
  ])('%s while recording leaves %s', async (key, code, binding, saves) => {
    const { editor, shortcuts, io, press, flush } = setup();
    editor.startRecording('zoom');
    press(key, code);
    await flush();
    expect(editor.state.recording).toBeNull();
    expect(shortcuts.zoom).toBe(binding);
    expect(io.saveShortcuts).toHaveBeenCalledTimes(saves);
  });

  it('names an unregistered binding and keeps it', async () => {
    const { editor, shortcuts, press, flush } = setup({
      ok: true,
      issues: [{ action: 'zoom', kind: 'unavailable', keys: 'Ctrl+Alt+K' }],
    });
    editor.startRecording('zoom');
    press('k', 'KeyK', { ctrlKey: true, altKey: true });
    await flush();
    expect(shortcuts.zoom).toBe('Ctrl+Alt+K');
    expect(editor.state.issues.zoom).toEqual([{ kind: 'unavailable', keys: 'Ctrl+Alt+K' }]);
    expect(editor.state.message).toEqual({
      type: 'success',
      key: 'settings.shortcutsSavedPartial',
      actions: ['zoom'],
    });
  });

  it('puts the stored binding back when the core refuses', async () => {
    const { editor, shortcuts, press, flush } = setup({
      ok: false,
      issues: [{ action: 'zoom', kind: 'duplicate', keys: 'Alt+S', conflictsWith: 'screenshot' }],
    });
    editor.startRecording('zoom');
    press('F7', 'F7');
    await flush();
    expect(shortcuts.zoom).toBe('Ctrl+Alt+Z');
    expect(editor.state.issues.zoom).toEqual([
      { kind: 'duplicate', keys: 'Alt+S', action: 'screenshot' },
    ]);
    expect(editor.state.message?.key).toBe('settings.shortcutsBlocked');
  });

  it('keeps the rows when restoring the defaults fails', async () => {
    const { editor, shortcuts, flush } = setup(new Error('gone'));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await editor.restoreDefaults();
    await flush();
    expect(shortcuts.zoom).toBe('Ctrl+Alt+Z');
    expect(editor.state.message).toEqual({
      type: 'error',
      key: 'settings.saveFailed',
      actions: [],
    });
    errors.mockRestore();
  });

  it('restores the defaults', async () => {
    const { editor, shortcuts, flush } = setup();
    await editor.restoreDefaults();
    await flush();
    expect({ ...shortcuts }).toEqual(defaultShortcuts(false));
    expect(editor.state.message?.key).toBe('settings.restoredDefaults');
  });
});
